#include "vela/engine/recorder/ZETORECORD.h"

#include "rt/clip/AnimationClip.h"
#include "rt/clip/ClipPart.h"
#include "rt/core/Event.h"
#include "rt/text/TextField.h"
#include "vela/common/loader/ClipAsset.h"

namespace vela {

namespace {
constexpr double kInset = 10;  // buttons and animations sit in a 100 x 100 square inside the rest size
// The messages, titles and backdrops are drawn at 320 x 200 and shown within the rest size.
constexpr double kPartsScale = ZETORECORD::WIDTH / 320;
const char* kPartsName = "parts";
}  // namespace

const std::vector<std::string>& ZETORECORD::buttonNames() {
  static const std::vector<std::string> v = {"btn_rec", "btn_rec_stop", "btn_play", "btn_stop", "btn_upload",
                                             "btn_retry"};
  return v;
}

const std::vector<std::string>& ZETORECORD::animationNames() {
  static const std::vector<std::string> v = {"analysis_ani", "graph_ani", "mc_waiting", "readygo_ani"};
  return v;
}

const std::vector<std::string>& ZETORECORD::partNames() {
  static const std::vector<std::string> v = {
      "msg_ready",  "msg_rocrding",    "msg_complete",     "msg_playing", "msg_excellent", "msg_goodjob",
      "msg_recg_complete", "msg_tryagain", "msg_error", "icon_alert", "title_recording", "title_intonation",
      "line_info",  "speach_box",      "graph_bg",         "mc_complete"};
  return v;
}

ZETORECORD::ZETORECORD() { setName("ZETORECORD"); }

std::shared_ptr<ZETORECORD> ZETORECORD::make() {
  auto c = rt::make<ZETORECORD>();
  c->build();
  return c;
}

void ZETORECORD::build() {
  // The rest size: an invisible square that also takes touches between the controls.
  graphics().beginFill(0xFFFFFF, 0);
  graphics().drawRect(0, 0, WIDTH, HEIGHT);
  graphics().endFill();

  m_parts = ClipAsset::make("zetorecord", kPartsName);
  m_parts->setScaleX(kPartsScale);
  m_parts->setScaleY(kPartsScale);
  m_parts->setY((HEIGHT - 200 * kPartsScale) / 2);
  addChild(m_parts);
  // Every part starts hidden once the clip has its parts.
  std::weak_ptr<rt::AnimationClip> weak = m_parts;
  m_conns += m_parts->addOnceListener(rt::Event::COMPLETE, [weak](rt::Event&) {
    if (auto p = weak.lock())
      for (const std::string& n : partNames())
        if (auto part = p->part(n)) part->setVisible(false);
  });

  auto canvas = rt::make<rt::Sprite>();
  canvas->setName("graph_canvas");
  canvas->setPosition(kInset, 40);
  canvas->graphics().beginFill(0xFFFFFF, 0);
  canvas->graphics().drawRect(0, 0, 100, 70);
  canvas->graphics().endFill();
  addChild(canvas);

  for (const std::string& b : buttonNames()) {
    auto button = rt::make<rt::Sprite>();
    button->setName(b);
    button->setPosition(kInset, kInset);
    for (const char* l : {LOOK_OFF, LOOK_ON, LOOK_DISABLE}) {
      auto clip = ClipAsset::make("zetorecord_" + b, l);
      std::weak_ptr<rt::AnimationClip> wc = clip;
      const std::string keep = l;
      m_conns += clip->addOnceListener(rt::Event::COMPLETE, [wc, keep](rt::Event&) {
        if (auto c = wc.lock())
          for (const char* other : {LOOK_OFF, LOOK_ON, LOOK_DISABLE})
            if (auto part = c->part(other)) part->setVisible(other == keep);
      });
      button->addChild(clip);
    }
    button->setVisible(false);
    addChild(button);
  }

  for (const std::string& a : animationNames()) {
    auto clip = ClipAsset::make("zetorecord_" + a, a);
    clip->setPosition(kInset, kInset);
    clip->gotoAndStop(1);
    clip->setVisible(false);
    addChild(clip);
  }

  for (const char* t : {"msg_text", "error_msg"}) {
    auto field = rt::make<rt::TextField>();
    field->setName(t);
    field->setPosition(kInset, t[0] == 'm' ? 12 : 90);
    field->setWidth(100);
    field->setHeight(20);
    field->setVisible(false);
    addChild(field);
  }
}

rt::DisplayObjectPtr ZETORECORD::child(const std::string& name) const {
  if (auto slash = name.find('/'); slash != std::string::npos) return look(name.substr(0, slash), name.substr(slash + 1));
  if (auto c = getChildByName(name)) return c;
  if (m_parts)
    if (auto p = m_parts->part(name)) return p;
  return nullptr;
}

std::shared_ptr<rt::AnimationClip> ZETORECORD::animation(const std::string& name) const {
  return std::dynamic_pointer_cast<rt::AnimationClip>(getChildByName(name));
}

rt::DisplayObjectPtr ZETORECORD::look(const std::string& button, const std::string& lookName) const {
  auto b = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(getChildByName(button));
  return b ? b->getChildByName(lookName) : nullptr;
}

}  // namespace vela
