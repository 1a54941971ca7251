#pragma once
// VLElementGeom: an element's box and pose. It turns the element's style into a box (an
// anchored position in the parent's content box; a pixel, percent or automatic content size;
// paddings; the four border widths; an authored scale, skew and rotation), re-lays it out when
// the parent's size changes and refits automatic-size containers around their children. As the
// element's action target it composes the action system's records into the element's display
// matrix and its element, background and icon alphas once per tick, and carries out show, hide,
// link and play/stop commands on the element.
//
// Coordinates: the box lies in the parent's content coordinates (origin at the parent's
// content-box corner); matrices follow rt::Matrix (x' = a*x + c*y + tx).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/BitmapData.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/container/IResizeGeom.h"
#include "vela/engine/format/model/IGeomElement.h"
#include "vela/engine/format/model/VLBorderSides.h"

namespace vela {

class VLBorder;
class VLStyle;

class VLElementGeom : public IActionTarget, public IResizeGeom {
public:
  // Content width and height an automatic-size element reports while its content size is
  // unknown or not positive.
  static constexpr double MIN_SIZE = 40;

  explicit VLElementGeom(IGeomElement* element);
  ~VLElementGeom() override;
  VLElementGeom(const VLElementGeom&) = delete;
  VLElementGeom& operator=(const VLElementGeom&) = delete;

  IGeomElement* element() const { return m_element; }
  // The owner container's geometry, or none.
  VLElementGeom* parent() const;

  // --- layout
  // Lays the box out again from the style (none: an empty style); resets every layout field.
  virtual void load(const VLStyle* style);
  rt::Rectangle bounds() const;
  rt::Rectangle rect() const override;
  virtual rt::Rectangle contentRect() const;
  rt::Point getTotalPadding() const;
  // The authored matrix: scale, shear, rotation about the outer box's corner, translation.
  rt::Matrix getMatrix(bool flag = false) const override;
  // A reference point of the outer box (ResizeBox indexes) through the current display
  // matrix, in parent content coordinates.
  virtual rt::Point getReferPoint(unsigned index) const;
  // The point (parent coordinates) lies in the outer box under the current display matrix.
  virtual bool isIn(const rt::Point& p) const;

  void chgLeftTop(double x, double y) override;
  void chgRect(double w, double h) override;
  void chgContentRect(double w, double h);
  rt::Rectangle& calcRectByContentRect(rt::Rectangle& r) const;
  void chgPadding(double l, double r, double t, double b);
  void changedParentSize();
  void recalcContainerAutoSize();

  std::int32_t rotate() const override { return static_cast<std::int32_t>(m_rotate); }
  void setRotate(std::int32_t degrees) override;
  rt::Point scale() const override { return m_scale; }
  void setScale(const rt::Point& s);
  rt::Point skew() const override { return m_skew; }
  void setSkew(const rt::Point& s);
  bool autoSize() const { return m_autoSize; }
  bool bScroll() const { return m_bScroll && !m_autoSize; }
  bool isSameRatio() const override { return m_isSameRatio && !m_autoSize && !bScroll(); }
  void setSameRatio(bool v) { m_isSameRatio = v; }
  double percentW() const { return m_percentW; }
  double percentH() const { return m_percentH; }
  double cntW_org() const { return m_cntW_org; }
  double cntH_org() const { return m_cntH_org; }
  void chgOrgRect(double w, double h) { m_cntW_org = w; m_cntH_org = h; }
  rt::Rectangle orgRect() const { return {0, 0, m_cntW_org, m_cntH_org}; }
  const std::shared_ptr<VLBorder>& brdL() const { return m_borders.l(); }
  const std::shared_ptr<VLBorder>& brdR() const { return m_borders.r(); }
  const std::shared_ptr<VLBorder>& brdT() const { return m_borders.t(); }
  const std::shared_ptr<VLBorder>& brdB() const { return m_borders.b(); }
  // Right, top and bottom become the left (all-sides) border, one object for the four.
  void copyBorder();
  // Re-reads the border widths the box counts, after a border was changed in place.
  void bordersChanged();
  // Each side still sharing the left border gets its own copy, so that the left one can
  // change alone.
  void unshareBorders();
  virtual double paddingLeft() const { return m_paddingLeft; }
  virtual double paddingRight() const { return m_paddingRight; }
  virtual double paddingTop() const { return m_paddingTop; }
  virtual double paddingBottom() const { return m_paddingBottom; }
  std::string_view posBaseHor() const { return m_posBase_hor.name(); }
  std::string_view posBaseVer() const { return m_posBase_ver.name(); }
  // "horizontal-vertical"; the setter parses as the style's "-zeto-position-base".
  std::string posBase() const;
  void setPosBase(const std::string& text);
  // The authored offsets computed back from the current box (rounded).
  rt::Point getDisplayPos() const;
  void setDisplayPos(double h, double v);
  void chgPercent(bool w, bool h);

  // Resize-box queries.
  bool canChangeSize() const { return !m_autoSize; }
  bool isFreeze() const override { return false; }
  rt::Point connectionPoint() const override;
  double conerRadius() const override;
  std::shared_ptr<IResizeGeom> iclone() const override { return nullptr; }
  void changeStarted() override {}
  void changeComplete() override {}

  // --- action target
  void aniPush(AniData* record, bool flag = false) override;
  void aniApply() override;
  void aniClear() override;
  bool actionView() override;
  bool actionHide() override;
  void actionClear() override;
  void doLink(const LinkData& link) override;
  PlayStopState doPlayStop(bool play, double start, double end, int loop) override;
  std::string getABSUrl(const std::string& url) const override;
  std::int32_t lengthOfZPK(const std::string& url) const override;
  std::vector<std::uint8_t> loadZPK(const std::string& url) const override;
  IActionTarget* getTargetById(const std::string& id) override;
  void setEtcData(const std::string& text) override;
  std::string getEtcData() const override;
  rt::Connection addPlayCompleteListener(PlayCompleteListener fn) override;
  rt::Matrix aniMatrix() const override;
  rt::Matrix aniMatrixNonRouteMove() const override;
  rt::BitmapDataPtr aniBitmapData() override;
  rt::Point moveRoute() const override { return m_ani ? m_ani->moveRoute : rt::Point(); }
  double currentAlpha() const override;
  void setCurrentAlpha(double a) override;
  double currentRotateRoute() const override { return m_ani ? m_ani->rotateRoute : 0; }
  double currentRotate() const override { return m_ani ? m_ani->rotate : m_rotate; }
  rt::Point currentScale() const override { return m_ani ? m_ani->scale : m_scale; }
  rt::Point currentSkew() const override { return m_ani ? m_ani->skew : m_skew; }
  rt::Point currentPos() const override { return m_pos_ani; }
  double originRotate() const override { return m_rotate; }
  rt::Point originPos() const override;
  bool isView() const override;
  bool isViewStage() const override;
  std::uint32_t loadState() const override;
  rt::DisplayObject* actionEventTarget() const override;
  rt::Rectangle actionBound() const override { return rect(); }
  rt::Rectangle limitBound() const override;
  std::vector<Action*> otherActions() const override;
  IActionPlayer* player() const override;
  bool isRecorder() const override;
  bool isCard() const override;
  bool isStroke() const override;
  bool isTimer() const override;
  bool isQustionGroup() const override;
  void setLastFadeAlpha(double alpha, bool onlyBg, bool onlyIcon) override;

  // Gives the queued records back to the pool without composing them.
  void dropQueued();
  // Where the last snapshot was taken, in the owner's coordinates.
  rt::Rectangle aniBitmapBounds() const { return m_ani ? m_ani->bmpBnd : rt::Rectangle(); }
  // Records queued since the last composition (tests).
  std::size_t queuedRecords() const { return m_ani ? m_ani->queued.size() : 0; }
  bool isAniApply() const { return m_ani && m_ani->applied; }

protected:
  // The box change every layout operation but the refit goes through.
  void changePosSize(double x, double y, double w, double h);
  // The left-top for offsets h, v and an outer size w x t under the anchor.
  rt::Point displayPos2LeftTop(double h, double v, double w, double t) const;
  // Parent content size (0 x 0 without parent).
  rt::Point parentContentSize() const;
  // Reads the borders (or the default all-sides border) from the style.
  virtual void loadBorders(const VLStyle* style);
  // The border width counted in the box; 0 for a missing border.
  static double borderWidth(const std::shared_ptr<VLBorder>& b);
  // The widths of the four borders and whether the left one is the all-sides border, kept
  // with the box: every layout step reads them, and the borders lie elsewhere in memory.
  struct BorderWidths {
    double l = 0, r = 0, t = 0, b = 0;
    bool all = false;
  };
  void dispatchGeomChanged();
  void releaseSnapshot();

  IGeomElement* m_element;

  VLBorderSides m_borders;
  BorderWidths m_brdW;
  double m_paddingLeft = 0, m_paddingRight = 0, m_paddingTop = 0, m_paddingBottom = 0;
  rt::Rectangle m_bounds;
  double m_hor_org = 0, m_ver_org = 0;
  bool m_autoSize = false;
  bool m_bScroll = false;
  bool m_isSameRatio = false;
  double m_width_auto, m_height_auto;
  double m_percentW, m_percentH;
  // One of the anchor names of VLConstant, kept as its place in a table of them.
  class Anchor {
  public:
    Anchor(std::string_view name);
    Anchor(const char* name) : Anchor(std::string_view(name)) {}
    std::string_view name() const;
    friend bool operator==(Anchor a, std::string_view b) { return a.name() == b; }

  private:
    std::uint8_t m_at;
  };
  std::uint32_t m_rotate = 0;
  Anchor m_posBase_hor, m_posBase_ver;
  rt::Point m_scale{1, 1};
  rt::Point m_skew{0, 0};
  double m_cntW_org = 0, m_cntH_org = 0;

  // Animation state: the position composed last (the box's corner between compositions).
  rt::Point m_pos_ani;
  // What only an action target that actions compose needs (the queued records, the last
  // composition's rotation, scale and skew, the snapshot and the fades): made when the first
  // record, fade or snapshot arrives. Without it the composed pose is the authored one.
  struct Ani {
    double rotate = 0, rotateRoute = 0;
    rt::Point scale{1, 1}, skew{0, 0};
    std::vector<AniData*> queued;
    bool applied = false;
    rt::Point moveRoute;
    rt::Matrix nonRouteMove;
    rt::BitmapDataPtr bmp;
    rt::Rectangle bmpBnd;
    double lastFade = -1, lastFadeBg = -1, lastFadeIcon = -1;
  };
  Ani& ani();
  std::unique_ptr<Ani> m_ani;
};

// A geometry whose box comes from outside, read at each use: no paddings, the identity
// matrix, every reference point (0, 0); it reads no style and has the default border.
class VLFixedBoxGeom : public VLElementGeom {
public:
  using BoxSource = std::function<rt::Rectangle()>;
  VLFixedBoxGeom(IGeomElement* element, BoxSource box);
  double paddingLeft() const override { return 0; }
  double paddingRight() const override { return 0; }
  double paddingTop() const override { return 0; }
  double paddingBottom() const override { return 0; }
  rt::Rectangle contentRect() const override { return m_box(); }
  rt::Rectangle rect() const override { return m_box(); }
  rt::Matrix getMatrix(bool flag = false) const override;
  bool isIn(const rt::Point& p) const override;
  rt::Point getReferPoint(unsigned index) const override;
  void load(const VLStyle* style) override;

private:
  BoxSource m_box;
};

// The page slot's geometry: its box is the engine's page rectangle.
class VLBodyGeom : public VLFixedBoxGeom {
public:
  using VLFixedBoxGeom::VLFixedBoxGeom;
};

// The connector line's geometry: its box is the line's bounds; it composes alpha only.
class VLLineElementGeom : public VLFixedBoxGeom {
public:
  using VLFixedBoxGeom::VLFixedBoxGeom;
  void aniApply() override;
};

}  // namespace vela
