#pragma once
// The puzzle elements' test page: the activity page kit with answer sounds that note their
// plays, a confirm button, a seeded random source for the word bank's offsets, and pointer
// helpers (tap, a drag in steps with the button held) on the manual clock.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/display/Stage.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/common/action/Action.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace parlo::test {

// An answer sound that notes its plays by id.
class NotedSound : public vela::VLPooled<NotedSound, vela::VLElement>, public vela::IPageSound {
public:
  static constexpr const char* TAG = "audio";
  void playFrom(double) override { plays().push_back(id()); }
  static std::vector<std::string>& plays() {
    static std::vector<std::string> v;
    return v;
  }
};

// A confirm button: registers with its page, nothing more.
class PlainConfirm : public vela::VLPooled<PlainConfirm, vela::VLElement> {
public:
  static constexpr const char* TAG = "zeto:confirmbtn";
  vela::SetupResult init(const pugi::xml_node& n, vela::VLContainer* o) override {
    vela::SetupResult r = VLElement::init(n, o);
    if (auto* p = dynamic_cast<vela::VLPage*>(ownerPage())) p->setConfirmbtn(this);
    return r;
  }
};

class PuzzleTest : public ActivityPageTest {
public:
  // The two answer sounds, for the activity's "correct_sound" and "wrong_sound".
  static std::string sounds() { return R"(<audio id="ok"/><audio id="no"/>)"; }
  static std::string soundKeys() { return R"("correct_sound":"ok","wrong_sound":"no")"; }
  // A bgbox that declares actions of the given ids, each started by "event".
  static std::string actions(const std::vector<std::string>& ids) {
    std::string s = R"(<zeto:bgbox id="acts" style="width:1px;height:1px" data-action='[)";
    for (std::size_t i = 0; i < ids.size(); ++i)
      s += std::string(i ? "," : "") + R"({"type":"wait","trigger":"event","unic":")" + ids[i] + R"(","repeat":0,"time":5000})";
    return s + "]'/>";
  }

protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    vela::VLElement::setTagClass(NotedSound::TAG, [](const pugi::xml_node& n, vela::VLContainer* o) {
      return NotedSound::getInstance(n, o);
    });
    vela::VLElement::setTagClass(PlainConfirm::TAG, [](const pugi::xml_node& n, vela::VLContainer* o) {
      return PlainConfirm::getInstance(n, o);
    });
    NotedSound::plays().clear();
    seed(0.5);
  }
  void TearDown() override {
    ActivityPageTest::TearDown();
    vela::VLElement::setTagClass(NotedSound::TAG, nullptr);
    vela::VLElement::setTagClass(PlainConfirm::TAG, nullptr);
  }
  // Every random draw gives v.
  void seed(double v) {
    vela::VLPageHost::random = [v] { return v; };
  }
  std::vector<std::string> takePlays() {
    auto v = NotedSound::plays();
    NotedSound::plays().clear();
    return v;
  }

  rt::Stage& stage() { return runtime->stage(); }
  static rt::Point centre(const rt::Rectangle& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
  rt::Point centreOf(const vela::VLElement& e) { return centre(*e.getGlobalRect()); }
  void tap(const rt::Point& p) { stage().tap(p.x, p.y); }
  // Press at from, move in steps with the button held to to; released there unless asked not to.
  void drag(const rt::Point& from, const rt::Point& to, bool release = true, int steps = 4) {
    stage().pointerDown(from.x, from.y);
    for (int i = 1; i <= steps; ++i)
      stage().pointerMove(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    if (release) stage().pointerUp(to.x, to.y);
  }
  void frames(int n) { runtime->stepFrames(n); }
  std::uint32_t pixel(const rt::Point& p) { return stage().snapshot()->getPixel(int(p.x), int(p.y)); }
  // The state of the action with this id (it changes once the action has started).
  std::uint32_t actionState(const std::string& unic) {
    vela::Action* a = m_page && m_page->actionManager() ? m_page->actionManager()->getActionByUnic(unic) : nullptr;
    EXPECT_TRUE(a) << unic;
    return a ? a->state() : 0;
  }
  const vela::VLActivity& act() { return *m_page->activity(); }
  std::string answer() { return vela::StrUtil::nteString(act().user_inputs(), ""); }
};

}  // namespace parlo::test
