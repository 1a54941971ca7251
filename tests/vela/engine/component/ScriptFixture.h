#pragma once
// Script lines and panels on the manual clock: a stand-in for the media element that owns
// them (its settings are plain fields; its player is a real media player playing MP3 files
// made for the test, whose events are forwarded as the media element forwards them), the
// six formats in distinct colours, and helpers that read the colour of a span on a snapshot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rt/display/Stage.h"
#include "rt/text/TextLine.h"
#include "tests/vela/common/player/PlayerFixture.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/engine/VLConfig.h"
#include "tests/vela/engine/component/StandInElement.h"
#include "vela/engine/component/VLSyncBox.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace parlo::test {

// The colours of the six formats.
constexpr std::uint32_t NORMAL = 0x000000, FOCUSED = 0x0000FF, ACTIVITY = 0xFF0000;
constexpr std::uint32_t NORMAL_KOR = 0x008000, FOCUSED_KOR = 0x00A0A0, ACTIVITY_KOR = 0xC000C0;
constexpr std::uint32_t EFFECT = 0xFF8800;

inline std::shared_ptr<vela::RichTextFormat> richFormat(std::uint32_t colour, double size = 20) {
  auto f = std::make_shared<vela::RichTextFormat>();
  f->color = colour;
  f->fontSize = size;
  f->fontFamily = "DejaVu Sans";
  return f;
}

class ScriptTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    registerEngineTextFonts();
    savedLangs = vela::VLConfig::multiLangs;
    savedLang = vela::VLConfig::currentLang;
    savedRepeat = vela::VLConfig::scriptRepeatCnt;
    savedScriptLang = vela::VLConfig::scriptLanguage;
    auto en = std::make_shared<vela::VLLang>("en", "English", "");
    auto ko = std::make_shared<vela::VLLang>("ko", "Korean", "", std::make_shared<vela::VLLang>("ja", "Japanese", ""));
    vela::VLConfig::multiLangs = {en, ko};
    vela::VLConfig::currentLang = en;
    vela::VLConfig::scriptLanguage = vela::VLConfig::SCRIPT_ENG;
  }
  void TearDown() override {
    if (panel) {
      panel->uninit();
      panel->removeFromParent();
    }
    panel.reset();
    vela::VLConfig::multiLangs = savedLangs;
    vela::VLConfig::currentLang = savedLang;
    vela::VLConfig::scriptRepeatCnt = savedRepeat;
    vela::VLConfig::scriptLanguage = savedScriptLang;
    PlayerTest::TearDown();
  }

  // Formats with the given box types: script 20 px, translation 16 px, in their colours.
  void setFormats(vela::VLScriptBase& view, const std::string& boxEng = "", const std::string& boxKor = "") {
    view.setFormat(boxEng, boxKor, richFormat(NORMAL), richFormat(FOCUSED), richFormat(ACTIVITY),
                   richFormat(NORMAL_KOR, 16), richFormat(FOCUSED_KOR, 16), richFormat(ACTIVITY_KOR, 16));
  }

  // A panel of width x height at (10, 10) on the stage for the script, with formats set.
  vela::VLSyncBox& makePanel(const std::string& json, double width = 400, double height = 300,
                             const std::string& boxEng = "", const std::string& boxKor = "") {
    panel = rt::make<vela::VLSyncBox>(&element);
    element.m_box = panel.get();
    panel->setPosition(10, 10);
    runtime->stage().addChild(panel);
    setFormats(*panel, boxEng, boxKor);
    panel->resize(width, height);
    panel->setSyncs(vela::VLSyncObj::parse(&element, json, false));
    return *panel;
  }

  // An audio player of an MP3 tone (ms long) reporting every 50 ms, whose events reach the
  // panel as the media element forwards them.
  vela::MediaPlayer& makeScriptPlayer(double ms, const std::function<void(vela::PlayerConfig&)>& tweak = nullptr) {
    vela::MediaPlayer& p = makePlayer([&](vela::PlayerConfig& c) {
      c.chkTime = 50;
      if (tweak) tweak(c);
    });
    element.m_player = &p;
    p.loadByURL(mp3("script.mp3", ms));
    using namespace vela;
    p.addEventListener(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE, [this](rt::Event&) {
      if (panel) current = panel->playTimeChanged();
    }).release();
    p.addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, [this](rt::Event& e) {
      if (panel) panel->stateChanged(static_cast<MPRStageChangeEvent&>(e).state());
    }).release();
    p.addEventListener(MPRTimeEvent::MPR_DURATION_CHANGE, [this](rt::Event&) {
      if (panel) panel->durationChange();
    }).release();
    p.addEventListener(MPRTimeEvent::MPR_COMPLETED_ONE, [this](rt::Event&) {
      if (panel) completeResult = panel->playCompleteOne();
    }).release();
    return p;
  }

  // The rectangle of a span's glyphs in stage pixels.
  rt::Rectangle spanRect(const rt::FlowLeafElement& span) {
    auto* flow = span.getTextFlow();
    EXPECT_NE(flow, nullptr);
    if (!flow) return {};
    const int pos = span.getAbsoluteStart();
    auto line = flow->findLineAtPosition(pos);
    EXPECT_TRUE(line);
    if (!line) return {};
    return line->rangeBoundsIn(pos, span.textLength(), &runtime->stage());
  }
  // How many pixels inside r are near the colour.
  int inkOf(const rt::BitmapData& snap, const rt::Rectangle& r, std::uint32_t colour) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
        if (x >= 0 && y >= 0 && x < snap.width() && y < snap.height() &&
            nearColour(snap.getPixel32(x, y), 0xFF000000u | colour, 40))
          ++n;
    return n;
  }
  // The colour a span is drawn in on a fresh snapshot: true when it shows ink of that colour.
  bool drawnIn(const rt::FlowLeafElement& span, std::uint32_t colour) {
    auto snap = runtime->stage().snapshot();
    return inkOf(*snap, spanRect(span), colour) >= 4;
  }
  // The first span of a group's subtree.
  static rt::FlowLeafElement* firstSpan(const rt::FlowGroupElement& g) {
    for (const auto& c : g.children()) {
      if (auto* sub = dynamic_cast<rt::FlowGroupElement*>(c.get())) {
        if (auto* l = firstSpan(*sub)) return l;
      } else if (auto* l = dynamic_cast<rt::FlowLeafElement*>(c.get())) {
        if (!l->text().empty() && l->text() != " ") return l;
      }
    }
    return nullptr;
  }
  vela::VLSyncObj& line(std::size_t i) { return *panel->syncs().at(i); }

  StandInElement element;
  std::shared_ptr<vela::VLSyncBox> panel;
  vela::VLSyncObj* current = nullptr;
  bool completeResult = false;
  std::vector<vela::VLLangPtr> savedLangs;
  vela::VLLangPtr savedLang;
  std::int32_t savedRepeat = 0;
  std::string savedScriptLang;
};

}  // namespace parlo::test
