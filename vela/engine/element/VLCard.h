#pragma once
// VLCard ("zeto:card"): a flip card. Its child elements form a front and a back side; one side
// shows at a time. A tap on the card, or a call, turns it over with a 3D flip about its vertical
// centre line, pausing what plays on the side that leaves and playing what is on the side that
// arrives. Each flip start sends "toggle_on_off" and then "toggle_on" (front to back) or
// "toggle_off" (back to front) on the card. Without named back-side children it shows two
// pictures, "src" in front and "back-src" behind.
#include <cstdint>
#include <memory>

#include "rt/display/Sprite.h"
#include "vela/common/flipper/FlipperBase.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

class VLCard : public VLPooled<VLCard, VLContainer> {
public:
  static constexpr const char* TAG = "zeto:card";
  static constexpr std::uint32_t DEFAULT_SPEED = 10;
  using VLPooled::VLPooled;
  VLCard();
  ~VLCard() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  std::vector<VLElement*> childElements() const override;
  bool childrenLoaded() const override { return allLoaded(childElements()); }
  bool load() override;
  void initElement() override;
  void playElement(bool flag) override;
  void returnMe() override;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::Card; }

  bool isFront() const { return m_isFront; }
  // Shows that side and hides the other, without animation.
  void setIsFront(bool v);
  bool isFlipping() const { return m_flipper && m_flipper->isPlay(); }
  // Flips to that side (true: the front) as a tap would.
  virtual void toggle(bool front) { _toggle(front, false); }
  std::uint32_t speed() const { return m_speed; }
  const std::shared_ptr<rt::Sprite>& frontSide() const { return m_front; }
  const std::shared_ptr<rt::Sprite>& backSide() const { return m_back; }

protected:
  SetupResult parseChild(pugi::xml_node& node) override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  // Starts a flip to that side; false when it is shown already or a flip runs.
  virtual bool _toggle(bool front, bool byTap);
  virtual void _flipEnd();

  bool m_isFront_first = true;

private:
  static std::vector<VLElement*> elementsOf(const rt::Sprite& side);
  void onClick(rt::Event& e);
  void clear3D();
  void sidesIntoContentBox();

  // Made with the card, also for a subclass made with its own type.
  std::shared_ptr<rt::Sprite> m_front = rt::make<rt::Sprite>(), m_back = rt::make<rt::Sprite>();
  bool m_isFront = true;
  std::uint32_t m_speed = DEFAULT_SPEED;
  FlipperPtr m_flipper;
};

}  // namespace vela
