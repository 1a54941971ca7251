#pragma once
// The clip skins' tests: a speaking page whose element has an action per recorder trigger,
// the skin set by the recorder settings, a wait for the clip's files, and a readable list of
// what a skin shows.
#include <string>

#include "rt/clip/AnimationClip.h"
#include "rt/display/Stage.h"
#include "tests/vela/engine/element/activity/RecordPageKit.h"
#include "vela/engine/element/activity/VLRecordCommonUI.h"
#include "vela/engine/element/activity/VLRecordSmallUI.h"
#include "vela/engine/element/activity/VLRecordZETOUI.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/widgets/mplayer/ButtonObj.h"

namespace parlo::test {

class ClipSkinTest : public RecordPageTest {
protected:
  void TearDown() override {
    RecordPageTest::TearDown();
    vela::VLRecordZETOUI::resetShared();
    vela::VLRecordCommonUI::resetShared();
  }
  // The element's own actions, one per recorder trigger.
  static std::string triggerActions() {
    std::string list;
    for (const char* t : {"record_ready", "record_recording", "record_start", "record_success", "record_stop",
                          "record_error"})
      list += std::string(list.empty() ? "" : ",") + R"({"type":"nextpage","trigger":")" + t + R"(","unic":")" + t +
              R"(","repeat":0})";
    return "data-action='[" + list + "]'";
  }
  // A page with the speaking element, played; activityJson as RecordPageTest::activity gives.
  // Off stage, it is played as a neighbour's page is, before a turn puts it on stage.
  vela::VLRecord* page(const std::string& activityJson, bool onStage = true) {
    // At the wide clip's rest size, so that the skin shows unscaled.
    std::string markup = children(triggerActions());
    const std::string small = "width:120px;height:120px", wide = "width:560px;height:200px";
    if (auto at = markup.find(small); at != std::string::npos) markup.replace(at, small.size(), wide);
    vela::VLPage* p = build(activityJson, markup, onStage);
    if (!p) return nullptr;
    p->playElement(false);
    runtime->stepFrames(2);
    return &child<vela::VLRecord>("activity_record");
  }
  // A page of plain recording (no "recognize" sub type).
  static std::string plainActivity(const std::string& type = "rc") {
    return R"({"activity_type":")" + type + R"(","data":"{\"data\":\"학교에 가요\"}"})";
  }
  // Runs the loop until the clip's parts, animations and button looks have loaded.
  bool loaded(vela::ZETORECORD* clip, vela::ButtonObj* record) {
    auto done = [clip, record] {
      if (!clip || !clip->child("msg_ready") || !record) return false;
      auto* look = dynamic_cast<rt::AnimationClip*>(record->upLook());
      return look && look->isLoaded();
    };
    for (int i = 0; i < 400 && !done(); ++i) {
      runtime->waitFor(done, 25);
      runtime->stepFrame();
    }
    // The clip's other pieces load alongside.
    settleMedia(*runtime);
    runtime->stepFrame();
    if (!done() && clip) {
      std::string names;
      for (int i = 0; i < clip->numChildren(); ++i) names += clip->getChildAt(i)->name() + " ";
      ADD_FAILURE() << "clip not loaded; children: " << names;
    }
    if (!clip) ADD_FAILURE() << "no clip";
    return done();
  }
  bool ownFired(const char* unic) {
    vela::Action* a = m_page->actionManager()->getActionByUnic(unic);
    return a && a->state() >= vela::LoadState::STARTED;
  }
  void refreshOwn(vela::VLRecord& r) {
    for (const auto& a : r.actions()) a->refresh();
  }
  // "name" for a shown button, "name-" for a shown, disabled one.
  static void button(std::string& out, const vela::ButtonObj* b, const char* name) {
    if (!b || !b->visible()) return;
    out += std::string(out.empty() ? "" : " ") + name + (b->enable() ? "" : "-");
  }
  static void shownPart(std::string& out, vela::ZETORECORD* clip, const char* name, const char* as) {
    auto p = clip ? clip->child(name) : nullptr;
    if (p && p->visible()) out += std::string(out.empty() ? "" : " ") + as;
  }
  static void shownObject(std::string& out, const rt::DisplayObject* d, const char* as) {
    if (d && d->visible()) out += std::string(out.empty() ? "" : " ") + as;
  }
  // How many pixels of a fresh snapshot of the stage within the object's bounds pass the test.
  template <class Test>
  int pixelsIn(const rt::DisplayObject& d, Test test) {
    rt::Rectangle b = d.getBounds(&runtime->stage());
    auto shot = runtime->stage().snapshot();
    int n = 0;
    for (int y = int(b.y); y < int(b.y + b.height); ++y)
      for (int x = int(b.x); x < int(b.x + b.width); ++x) n += test(shot->getPixel32(x, y)) ? 1 : 0;
    return n;
  }
  // Where `upper` is moved by `move` over `lower`: the pixels within `region` (clip
  // coordinates) that pass the test, counted with `lower` hidden and with it shown. Both are
  // shown for the count and put back as they were.
  struct Overlap {
    int alone = 0, over = 0;
  };
  template <class Test>
  Overlap overlap(vela::ZETORECORD& clip, rt::DisplayObject& upper, rt::DisplayObject& lower, rt::Point move,
                  rt::Rectangle region, Test test) {
    const bool upperWas = upper.visible(), lowerWas = lower.visible();
    const rt::Point at{upper.x(), upper.y()};
    upper.setPosition(at.x + move.x, at.y + move.y);
    upper.setVisible(true);
    const rt::Point a = clip.localToGlobal({region.x, region.y});
    const rt::Point b = clip.localToGlobal({region.x + region.width, region.y + region.height});
    auto count = [&] {
      auto shot = runtime->stage().snapshot();
      int n = 0;
      for (int y = int(a.y); y < int(b.y); ++y)
        for (int x = int(a.x); x < int(b.x); ++x) n += test(shot->getPixel32(x, y)) ? 1 : 0;
      return n;
    };
    Overlap o;
    lower.setVisible(false);
    o.alone = count();
    lower.setVisible(true);
    o.over = count();
    upper.setPosition(at.x, at.y);
    upper.setVisible(upperWas);
    lower.setVisible(lowerWas);
    return o;
  }
  static int red(std::uint32_t c) { return (c >> 16) & 0xFF; }
  static int green(std::uint32_t c) { return (c >> 8) & 0xFF; }
  static int blue(std::uint32_t c) { return c & 0xFF; }
  // The learner curve's colour (0xE3381C by default).
  static bool recordColour(std::uint32_t c) { return red(c) > 0xC0 && green(c) < 0x70 && blue(c) < 0x70; }
};

}  // namespace parlo::test
