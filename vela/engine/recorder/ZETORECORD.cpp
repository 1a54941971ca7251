#include "vela/engine/recorder/ZETORECORD.h"

#include <algorithm>

#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/text/TextField.h"
#include "vela/common/loader/ClipAsset.h"

namespace vela {

namespace {
constexpr double kInset = 10;  // buttons and animations sit in a 100 x 100 square inside the rest size
// The messages, titles and backdrops are drawn at 320 x 200 and shown within the rest size.
constexpr double kPartsScale = ZETORECORD::WIDTH / 320;
const char* kPartsFile = "zetorecord";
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

std::shared_ptr<ZETORECORD> ZETORECORD::make(Layout layout) {
  auto c = rt::make<ZETORECORD>();
  c->build(layout);
  return c;
}

void ZETORECORD::readAhead() {
  ClipAsset::layerNames(kPartsFile);
  // A text field of the default format loads that format's font: the first skin's fields then
  // find it loaded.
  rt::make<rt::TextField>();
}

namespace {
// Where the wide layout puts a button or an animation (100 x 100 looks shown at 0.6).
constexpr double kWideButton = 0.6;
rt::Point widePlace(const std::string& name) {
  if (name == "btn_rec" || name == "btn_rec_stop") return {10, 70};
  if (name == "btn_play" || name == "btn_stop") return {80, 70};
  if (name == "btn_retry") return {150, 70};
  if (name == "btn_upload") return {220, 70};
  if (name == "readygo_ani" || name == "analysis_ani") return {10, 70};
  return {415, 80};  // graph_ani and mc_waiting: over the graph
}
}  // namespace

void ZETORECORD::build(Layout layout) {
  const bool wide = layout == Layout::Wide;
  const double W = wide ? WIDE_WIDTH : WIDTH, H = wide ? WIDE_HEIGHT : HEIGHT;
  // The rest size: an invisible rectangle that also takes touches between the controls.
  graphics().beginFill(0xFFFFFF, 0);
  graphics().drawRect(0, 0, W, H);
  graphics().endFill();

  // Where the parts' drawing (320 x 200) is shown: at its drawn size on the right of the wide
  // layout, scaled into the rest size in the compact one.
  const double partsX = wide ? W - 320 : 0, partsY = wide ? 0 : (HEIGHT - 200 * kPartsScale) / 2;
  const double partsK = wide ? 1 : kPartsScale;

  auto canvas = rt::make<rt::Sprite>();
  canvas->setName("graph_canvas");
  // Over the graph backdrop (drawn at 120..310 x 70..180 of the parts).
  const rt::Rectangle area = wide ? rt::Rectangle{W - 320 + 125, 75, 180, 100} : rt::Rectangle{kInset, 40, 100, 70};
  canvas->setPosition(area.x, area.y);
  canvas->graphics().beginFill(0xFFFFFF, 0);
  canvas->graphics().drawRect(0, 0, area.width, area.height);
  canvas->graphics().endFill();

  // The text fields take the boxes of their layers in the drawing, where it is shown; a drawing
  // without such a layer leaves its field at the drawing's origin.
  std::vector<rt::DisplayObjectPtr> fields;
  for (const char* t : {"msg_text", "error_msg"}) {
    auto field = rt::make<rt::TextField>();
    field->setName(t);
    if (auto box = ClipAsset::layerBox(kPartsFile, t)) {
      field->setPosition(partsX + box->x * partsK, partsY + box->y * partsK);
      field->setWidth(box->width * partsK);
      field->setHeight(box->height * partsK);
    } else {
      field->setPosition(partsX, partsY);
    }
    field->setVisible(false);
    fields.push_back(field);
  }

  // Each part of the drawing is a child of its own, stacked as the drawing stacks its layers
  // (its top layer on top); each text field stands just over the part it belongs to and the
  // graph canvas just over its backdrop. Every part starts hidden: each skin shows what it uses.
  const std::vector<std::string> layers = ClipAsset::layerNames(kPartsFile);
  auto isPart = [](const std::string& n) {
    return std::find(partNames().begin(), partNames().end(), n) != partNames().end();
  };
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (isPart(*it) && !getChildByName(*it)) {
      auto part = ClipAsset::partClip(kPartsFile, *it);
      part->setPosition(partsX, partsY);
      part->setScaleX(partsK);
      part->setScaleY(partsK);
      part->setVisible(false);
      addChild(part);
      if (*it == "graph_bg") addChild(canvas);
    }
    for (auto& f : fields)
      if (f && f->name() == *it) {
        addChild(f);
        f = nullptr;
      }
  }
  if (!canvas->parent()) addChild(canvas);
  for (auto& f : fields)
    if (f) addChild(f);

  auto place = [wide](rt::DisplayObject& d, const std::string& name) {
    if (!wide) {
      d.setPosition(kInset, kInset);
      return;
    }
    const rt::Point p = widePlace(name);
    d.setPosition(p.x, p.y);
    d.setScaleX(kWideButton);
    d.setScaleY(kWideButton);
  };
  for (const std::string& b : buttonNames()) {
    auto button = rt::make<rt::Sprite>();
    button->setName(b);
    place(*button, b);
    for (const char* l : {LOOK_OFF, LOOK_ON, LOOK_DISABLE}) button->addChild(ClipAsset::partClip("zetorecord_" + b, l));
    button->setVisible(false);
    addChild(button);
  }

  for (const std::string& a : animationNames()) {
    auto clip = ClipAsset::make("zetorecord_" + a, a);
    place(*clip, a);
    clip->gotoAndStop(1);
    clip->setVisible(false);
    addChild(clip);
  }
}

rt::DisplayObjectPtr ZETORECORD::child(const std::string& name) const {
  if (auto slash = name.find('/'); slash != std::string::npos) return look(name.substr(0, slash), name.substr(slash + 1));
  return getChildByName(name);
}

std::shared_ptr<rt::AnimationClip> ZETORECORD::animation(const std::string& name) const {
  return std::dynamic_pointer_cast<rt::AnimationClip>(getChildByName(name));
}

rt::DisplayObjectPtr ZETORECORD::look(const std::string& button, const std::string& lookName) const {
  auto b = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(getChildByName(button));
  return b ? b->getChildByName(lookName) : nullptr;
}

}  // namespace vela
