#pragma once
// A small element for geometry tests: a sprite that owns a geometry, with an owner, children,
// a display flag, an opacity, fade layers and counters of the notices it receives.
#include <memory>
#include <string>
#include <vector>

#include "rt/display/Sprite.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/IGeomElement.h"
#include "vela/engine/format/model/VLElementGeom.h"

namespace parlo::test {

class FadeLayer : public vela::IFadeLayer {
public:
  double org = 1, alpha = 1;
  double alphaOrg() const override { return org; }
  void setLayerAlpha(double a) override { alpha = a; }
};

class GeomElement : public rt::Sprite, public vela::IGeomElement {
public:
  GeomElement() : geom(std::make_unique<vela::VLElementGeom>(this)) {}
  // A filled box of the outer size, so that snapshots show where the element is.
  void paint(std::uint32_t color = 0xFF0000) {
    rt::Rectangle r = geom->rect();
    graphics().clear();
    graphics().beginFill(color);
    graphics().drawRect(0, 0, r.width, r.height);
    graphics().endFill();
  }
  // Lays the element out from style text (its owner must be set first).
  void load(const std::string& style) {
    this->style = vela::VLStyle::parseString(style);
    geom->load(this->style.get());
    changedGeomMatrix();
  }
  void addChildElement(const std::shared_ptr<GeomElement>& c) {
    c->owner = this;
    children.push_back(c);
    addChild(c);
  }

  std::unique_ptr<vela::VLElementGeom> geom;
  vela::VLStylePtr style;
  GeomElement* owner = nullptr;
  std::vector<std::shared_ptr<GeomElement>> children;
  bool container = false, page = false, shown = true, shownOrg = true, cell = false, borders = true;
  double opacityValue = 1;
  Kind kind = Kind::Plain;
  FadeLayer* bg = nullptr;
  FadeLayer* icon = nullptr;
  int sizeChanges = 0, matrixChanges = 0, resizes = 0;
  std::vector<std::string> calls;  // play/stop hooks, in order
  vela::PlayStopState state{1234, "playing"};

  rt::DisplayObject* geomDisplay() override { return this; }
  vela::VLElementGeom* ownerGeom() const override { return owner ? owner->geom.get() : nullptr; }
  std::vector<vela::VLElementGeom*> childGeoms() const override {
    std::vector<vela::VLElementGeom*> v;
    for (auto& c : children) v.push_back(c->geom.get());
    return v;
  }
  bool isContainer() const override { return container; }
  bool isPage() const override { return page; }
  bool isTableCell() const override { return cell; }
  bool isHaveBorder() const override { return borders; }
  // As a container does: the children re-anchor in the new content box.
  void changedSize() override {
    ++sizeChanges;
    for (auto& c : children) {
      c->geom->changedParentSize();
      c->changedGeomMatrix();
    }
  }
  void changedGeomMatrix() override { ++matrixChanges; setMatrix(geom->getMatrix()); }
  void resized() override { ++resizes; }
  bool displayFlag() const override { return shown; }
  bool displayOrg() const override { return shownOrg; }
  void setDisplay(bool show, bool authored) override {
    if (authored) shownOrg = show;
    shown = show;
    setVisible(show);
  }
  double opacity() const override { return opacityValue; }
  vela::IFadeLayer* backgroundFade() override { return bg; }
  vela::IFadeLayer* iconFade() override { return icon; }
  Kind geomKind() const override { return kind; }
  std::uint32_t elementLoadState() const override { return 10; }
  vela::PlayStopState rangeState() const override { return state; }
  void playRange(double s, double e, int l) override {
    calls.push_back("playRange " + std::to_string(int(s)) + " " + std::to_string(int(e)) + " " + std::to_string(l));
  }
  void stopRange(double at) override { calls.push_back("stopRange " + std::to_string(int(at))); }
  void doPopup(bool open, bool byTap) override {
    calls.push_back(std::string("doPopup ") + (open ? "1" : "0") + (byTap ? "1" : "0"));
  }
  void playElement(bool f) override { calls.push_back(std::string("playElement ") + (f ? "1" : "0")); }
  void pauseElement() override { calls.push_back("pauseElement"); }
  void setEmbed(bool on) override { calls.push_back(std::string("setEmbed ") + (on ? "1" : "0")); }
  void linesPlayFrom(int l) override { calls.push_back("linesPlayFrom " + std::to_string(l)); }
  void linesStopAt(int l) override { calls.push_back("linesStopAt " + std::to_string(l)); }
};

// A parent of a fixed content size and a child in it, laid out from style text.
inline std::shared_ptr<GeomElement> makeParent(double w, double h, bool autoSize = false) {
  auto p = rt::make<GeomElement>();
  p->container = true;
  p->load(autoSize ? "width:auto" : "width:" + std::to_string(w) + "px;height:" + std::to_string(h) + "px");
  return p;
}

}  // namespace parlo::test
