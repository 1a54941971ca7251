#pragma once
// VLBackground: the drawn layer an element keeps as its bottom-most child. It paints the fill (a
// colour, a colour picked from a palette, or a gradient), the background image and the border's
// stroke and outline (rounded rectangle, ellipse or speech bubble), puts the box shadow on the
// element, draws the clip shape of content masks, and sends COMPLETE after each paint.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/display/BitmapData.h"
#include "rt/display/Filters.h"
#include "rt/display/Sprite.h"
#include "vela/common/util/SharedName.h"
#include "vela/engine/format/model/IGeomElement.h"
#include "vela/engine/format/model/VLBorder.h"
#include "vela/engine/format/model/VLBorderSides.h"
#include "vela/engine/format/model/VLBoxShadow.h"
#include "vela/engine/format/model/VLGradient.h"
#include "vela/engine/format/model/VLImageSource.h"

namespace vela {

class CustomGraphics;
class VLStyle;

// The table's collector of its cells' border segments, merged and drawn by the table.
class ITableBorderSink {
public:
  virtual ~ITableBorderSink() = default;
  virtual void add(const VLBorderPtr& border, const rt::Point& from, const rt::Point& to) = 0;
  // The same with the side's line read already: a sink can then sort the side by its line
  // without reading the border.
  virtual void addLine(const VLBorderPtr& border, const VLBorder::Line& line, const rt::Point& from,
                       const rt::Point& to) {
    (void)line;
    add(border, from, to);
  }
};

// The lines of a box's four side borders (left, right, top, bottom), for a host that keeps them
// as its borders are read or changed: a box of four sides (no all-sides border) with a plain
// rectangular outline then paints without reading its borders, which lie apart in memory.
struct BoxSideLines {
  VLBorder::Line l, r, t, b;
};

// What the background layer asks of its element.
class IBackgroundHost {
public:
  virtual ~IBackgroundHost() = default;
  // The element's own drawing surface (cleared at every reset; a table cell's hit area).
  virtual rt::Graphics* hostGraphics() = 0;
  // The element's current display matrix (element to parent coordinates).
  virtual rt::Matrix hostMatrix() const = 0;
  virtual void setFillters(const std::vector<rt::BitmapFilter>& filters) = 0;
  virtual rt::Point viewScale() const { return {1, 1}; }
  // False for page slots and connector lines: nothing is painted, COMPLETE is still sent.
  virtual bool isDrawBGOrBorder() const { return true; }
  // Told after each paint, before COMPLETE goes out (an element waits for its layer's first
  // paint while it loads).
  virtual void backgroundPainted() {}
  // Focus stroke: drawn when focused, the thickness is above 0 and the colour 0 or more.
  virtual int focusBrdThick() const { return 0; }
  virtual int focusBrdColor() const { return 0; }
  virtual bool isMask() const { return false; }
  // A table cell paints into its table's layer; none for a cell without table.
  virtual bool isTableCell() const { return false; }
  virtual rt::Graphics* tableGraphics() { return nullptr; }
  // The kept side lines of a plain box of four sides; none: painting reads the borders.
  virtual const BoxSideLines* boxSideLines() const { return nullptr; }
  // A table redraws its background and merged cell borders when its image has loaded.
  virtual bool isTable() const { return false; }
  virtual void drawBG_table() {}
  // A content URL resolved against the element's page.
  virtual std::string bgAbsUrl(const std::string& url) const { return url; }
};

class VLBackground : public rt::Sprite, public IFadeLayer {
public:
  static constexpr const char* NONE = "none";
  static constexpr const char* COLOR = "color";
  static constexpr const char* GRADIENT = "gradient";
  static constexpr const char* RANDOM = "random";
  static constexpr std::uint32_t NO_COLOR = 0xFFFFFFFF;

  explicit VLBackground(IBackgroundHost* host);
  ~VLBackground() override;

  // Reads the decoration from the style and puts the shadow on the element.
  void setup(const VLStyle* style);
  // Paints for an outer box and four borders; skipped while the size and focus are unchanged.
  // A box with a zero side paints nothing and reports complete at once.
  void draw(const rt::Rectangle& rect, const VLBorderPtr& brdL, const VLBorderPtr& brdR, const VLBorderPtr& brdT,
            const VLBorderPtr& brdB, ITableBorderSink* tableBorder = nullptr, bool focused = false);
  // Clears the painting so that the next draw repaints.
  void resetBG();
  void unloadBG();
  void chgViewScale(double scaleX, double scaleY);
  // The clip shape of the content mask on another surface.
  void drawContentMask(rt::Graphics* surface, const rt::Rectangle& rect) const;
  VLBackground* copy(const VLBackground* other);
  // Traces the outline of the stored all-sides border on the box (radius < 0: its own radius;
  // no matrix: the element's current one, which maps the bubble's tip into the element).
  void drawShape(CustomGraphics& pen, const rt::Rectangle& rect, std::optional<rt::Matrix> matrix = std::nullopt,
                 double radius = -1) const;

  const std::string& fillType() const { return m_fillType; }
  void setFillType(const std::string& t) { m_fillType = t; }
  // A background with neither picture nor fill gets an invisible one (black at alpha 0), so
  // that its whole box takes pointer input.
  void fillInvisiblyWhenEmpty();
  void setColor(std::uint32_t c) { m_color = c; m_colorAlpha = 1; }
  std::uint32_t color() const { return m_color; }
  double colorAlpha() const { return m_colorAlpha; }
  bool isBitmapFill() const { return m_isBitmapFill; }
  const std::optional<std::string>& url() const;
  const std::string& repeat() const;
  const std::string& size() const;
  const std::string& positionX() const;
  const std::string& positionY() const;
  const std::vector<std::uint32_t>& palette() const { return *m_random; }
  const VLGradient& gradient() const;
  const VLBoxShadow& shadow() const;
  double alpha_org() const { return m_alpha_org; }
  void setAlpha_org(double a);
  const rt::BitmapDataPtr& bitmap() const;

  // IFadeLayer
  double alphaOrg() const override { return m_alpha_org; }
  void setLayerAlpha(double a) override { setAlpha(a); }

private:
  rt::Graphics* drawGraphics();
  // Entries below 0 keep the configured colour at their place.
  void setRandom(const std::vector<std::int32_t>& list);
  void redraw();
  struct Picture;
  static void setPlacement(Picture& pic, const std::optional<std::string>& rep, const std::optional<std::string>& sz,
                           const std::optional<std::string>& pos);
  void requestImage();
  void loadComplete(rt::BitmapDataPtr bmp);
  void drawBGOrBorder(bool fill, bool stroke);
  void drawImage();
  void clearBG();
  void sendComplete();

  IBackgroundHost* m_host;
  SharedName m_fillType = NONE;
  rt::Rectangle m_bnd;
  // The borders of the last paint.
  VLBorderSides m_borders;
  ITableBorderSink* m_border = nullptr;
  // The gradient and the box shadow, made for a style that names one: most boxes have neither.
  struct Decoration {
    VLGradient gradient;
    VLBoxShadow shadow;
  };
  Decoration& decoration();
  // The shadow's effects at the view scale; none without a shadow.
  std::vector<rt::BitmapFilter> shadowFilters(double scaleX, double scaleY);
  std::unique_ptr<Decoration> m_decoration;
  // The background picture: its address, placement and pixels. Most boxes have none: it is
  // made when a style names a picture or its placement, or a picture arrives.
  struct Picture {
    std::optional<std::string> url;
    std::string repeat, size, positionX, positionY;
    std::unique_ptr<VLImageSource::Request> loader;
    bool loading = false;
    rt::BitmapDataPtr bmpData;
    rt::BitmapDataPtr bmpData_draw;
  };
  Picture& picture();
  std::unique_ptr<Picture> m_picture;
  // Shared with the other backgrounds of the same palette (most have the configured one).
  std::shared_ptr<const std::vector<std::uint32_t>> m_random;
  double m_colorAlpha = 1;
  double m_alpha_org;
  std::uint32_t m_color = NO_COLOR;
  int m_random_idx = -1;
  bool m_focused = false;
  bool m_isBitmapFill = false;
  // Set up from a style: without a picture the placement reads as the style's defaults.
  bool m_styled = false;
};

using VLBackgroundPtr = std::shared_ptr<VLBackground>;

}  // namespace vela
