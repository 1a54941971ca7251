#pragma once
// VLBorder: the border of an element. Kind "all" is the border of all four sides and carries
// the element's outline: a rectangle with a corner radius, an ellipse, or a speech bubble whose
// tail points at a fixed point or follows a reference point of a sibling element. The side
// kinds ("left", "right", "top", "bottom") are the single sides of table cells. A border draws
// nothing itself: the geometry counts its width into the box and the background layer paints it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Geom.h"
#include "rt/core/Connection.h"
#include "vela/common/util/SharedName.h"

namespace rt {
class DisplayObject;
}

namespace vela {

class IGeomElement;
class VLElementGeom;
class VLStyle;

class VLBorder {
public:
  static constexpr const char* TYPE_ALL = "all";
  static constexpr const char* TYPE_LEFT = "left";
  static constexpr const char* TYPE_RIGHT = "right";
  static constexpr const char* TYPE_TOP = "top";
  static constexpr const char* TYPE_BOTTOM = "bottom";
  static constexpr const char* RECTANGLE = "rectangle";
  static constexpr const char* ELLIPSE = "ellipse";
  static constexpr const char* FIGURE = "figure";
  static constexpr const char* CONNECT_NONE = "none";
  static constexpr const char* CONNECT_BUBBLE = "bubble";
  // The width and colour of a combined view whose borders differ.
  static constexpr std::uint32_t MIXED = 0xFFFFFFFF;

  // The connection becomes "none" whenever the width is 0; no point gives (0, 0).
  VLBorder(IGeomElement* element, std::string type, std::string shape = RECTANGLE, std::uint32_t width = 0,
           std::string style = "", std::uint32_t color = 0, double alpha = 0, std::uint32_t radius = 0,
           std::string connectionType = CONNECT_NONE, std::optional<rt::Point> connectionPoint = std::nullopt);
  ~VLBorder();
  VLBorder(const VLBorder&) = delete;
  VLBorder& operator=(const VLBorder&) = delete;

  // The border of one kind from an element's style (none: the defaults).
  static std::shared_ptr<VLBorder> parseByStyle(IGeomElement* element, const VLStyle* style, const std::string& type);
  // A stroke can be drawn: a width that is neither 0 nor mixed, a colour, an alpha and a style.
  static bool canDraw(const VLBorder* b);
  // Same width, style, colour and alpha: table segments of cells join on it.
  static bool isSameForLine(const VLBorder* a, const VLBorder* b);
  // A border's stroke as read once, so that strokes are compared without their borders: equal
  // lines are borders the same for a line (`isSameForLine`); `drawable` is `canDraw`.
  struct Line {
    std::uint32_t width = 0;
    std::uint32_t color = 0;
    double alpha = 0;
    std::uint32_t style = 0;  // one number per style name
    bool drawable = false;
    bool operator==(const Line& o) const {
      return width == o.width && color == o.color && style == o.style &&
             (alpha == o.alpha || (std::isnan(alpha) && std::isnan(o.alpha)));
    }
  };
  // None: the line of no border (never drawable).
  static Line lineOf(const VLBorder* b);
  static bool isSumOne(const VLBorder* b);
  static bool isSameIgnoreType(const VLBorder* a, const VLBorder* b);
  static bool isSame(const VLBorder* a, const VLBorder* b);

  IGeomElement* element() const { return m_element; }
  const std::string& type() const { return m_type; }
  void setType(const std::string& t) { m_type = t; }
  const std::string& shape() const { return m_shape; }
  // The mixed marker reads 0.
  std::uint32_t width() const { return m_width == MIXED ? 0 : m_width; }
  void setWidth(std::uint32_t w) { m_width = w; }
  // The width reserved in the box: the larger of the reserved and the current width.
  std::uint32_t maxWidth() const { return std::max(m_maxWidth, width()); }
  void setMaxWidth(std::uint32_t w) { m_maxWidth = w; }
  const std::string& style() const { return m_style; }
  void setStyle(const std::string& s) { m_style = s; }
  std::uint32_t color() const { return m_color; }
  void setColor(std::uint32_t c) { m_color = c; }
  double alpha() const { return m_alpha; }
  void setAlpha(double a) { m_alpha = a; }
  std::uint32_t radius() const { return m_radius; }
  void setRadius(std::uint32_t r) { m_radius = r; }
  const std::string& connectionType() const { return m_connectionType; }
  // The tail tip in the owner's content coordinates, as last stored.
  const rt::Point& aconnectionPoint() const { return m_connectionPoint; }
  int relatedIdx() const { return m_link ? m_link->relatedIdx : -1; }
  const std::optional<std::string>& relatedElementID() const;
  // The linked sibling's geometry, or none.
  VLElementGeom* relatedGeom() const;

  std::shared_ptr<VLBorder> clone() const;
  // Takes over every field of other and relinks to its target; none changes nothing.
  VLBorder* copy(const VLBorder* other);
  // Links the bubble's tail to the owner's direct child named by the related id; an id that
  // names no such child is forgotten. Always true.
  bool initRelated();
  // Drops the current link and links to the sibling of that geometry (none: no link) with the
  // reference index.
  void setRelated(VLElementGeom* geom, int index);

  void change(const std::string& shape, std::uint32_t width, const std::string& style, std::uint32_t color,
              double alpha, std::uint32_t radius, const std::string& connectionType,
              std::optional<rt::Point> point = std::nullopt);
  // Merges other into a combined view of several borders of kind type.
  VLBorder* sumWithType(const VLBorder* other, const std::string& type);
  // The border as style text (empty when nothing can be written).
  std::string getStyle() const;

private:
  void subscribe();
  void unsubscribe();
  void onGeomChanged(rt::Event& e);

  IGeomElement* m_element;
  // Kinds and style words: a few names shared by every border.
  SharedName m_type;
  SharedName m_shape;
  SharedName m_style;
  std::uint32_t m_width;
  std::uint32_t m_color;
  double m_alpha;
  std::uint32_t m_radius;
  std::uint32_t m_maxWidth;
  SharedName m_connectionType;
  rt::Point m_connectionPoint;
  // The bubble's link to a sibling: made when a style or a copy names one (most borders have
  // none).
  struct Link {
    std::optional<std::string> relatedElementID;
    VLElementGeom* relatedGeom = nullptr;
    int relatedIdx = -1;
    // The display objects listened to, held weakly: either element may go first.
    std::weak_ptr<rt::EventDispatcher> listenOwn, listenRelated;
    // Listeners registered on other objects (and on this one) that call this object.
    rt::Connections conns;
  };
  Link& link();
  std::unique_ptr<Link> m_link;
};

using VLBorderPtr = std::shared_ptr<VLBorder>;

}  // namespace vela
