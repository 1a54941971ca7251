/*
 * Turns state texts into what the character shows. init reads the movie address and the segment
 * marks and writes configured overrides into the node; setComponentType replaces the component
 * with a movie or a built-in character; setHelpState then plays the matching frame range on the
 * movie or passes the text to the built-in one. The state is stored here, so it can be read back
 * even when no component could show it.
 */
#include "vela/engine/element/activity/VLHelper.h"

#include <cmath>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/element/activity/VLHelperComp.h"
#include "vela/engine/element/activity/VLHelperMovie.h"

namespace vela {

namespace {
pugi::xml_attribute attributeOf(pugi::xml_node node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  return a ? a : node.append_attribute(name);
}

// A segment of the custom movie: its frames and its passes (0: without end).
struct Segment {
  int first, last, passes;
};
// With marks 10, 20, 30, 40, 50, 60, 70, "ready" plays frames 11 to 20 once and "stand by" repeats
// 1 to 10. "speak" gives 0 as its last frame, which the movie takes as the end of the clip.
Segment segmentOf(const std::string& state, const std::array<int, 7>& m) {
  if (state == "ready") return {m[0] + 1, m[1], 1};
  if (state == "excellent") return {m[1] + 1, m[2], 1};
  if (state == "good") return {m[2] + 1, m[3], 1};
  if (state == "try again") return {m[3] + 1, m[4], 1};
  if (state == "listen") return {m[4] + 1, m[5], 1};
  if (state == "speak") return {m[5] + 1, 0, 1};
  return {1, m[0], 0};  // "stand by", "wpm" and any other text
}
}  // namespace

VLHelper::VLHelper() = default;
VLHelper::~VLHelper() = default;

VLHelperComp* VLHelper::builtIn() const { return dynamic_cast<VLHelperComp*>(m_comp.get()); }
VLHelperMovie* VLHelper::movie() const { return dynamic_cast<VLHelperMovie*>(m_comp.get()); }

void VLHelper::chkStarts(const pugi::xml_node& node) {
  m_starts = {1, 2, 3, 4, 5, 6, 7};
  Json a = StrUtil::nteArray(std::string_view(node.attribute("data-startTime").value()));
  if (!a.is_array() || a.size() != 7) return;
  // Collected apart and stored only after all seven have passed, so a bad entry cannot leave a
  // mixed set.
  std::array<int, 7> marks{};
  for (std::size_t i = 0; i < 7; ++i) {
    // Marks given as numeric texts read as numbers; anything else keeps the marks 1..7.
    const Json& v = a[i];
    if (v.is_number()) {
      double d = v.get<double>();
      // Refuses what the cast to int could not hold; 12.9 passes and becomes 12.
      if (!std::isfinite(d) || std::abs(d) > 1e9) return;
      marks[i] = static_cast<int>(d);
    } else if (v.is_string()) {
      std::int32_t n = StrUtil::nteInt(v.get<std::string>(), INT32_MIN);
      if (n == INT32_MIN) return;
      marks[i] = n;
    } else {
      return;
    }
  }
  m_starts = marks;
}

SetupResult VLHelper::init(const pugi::xml_node& node, VLContainer* owner) {
  m_componentType.clear();
  m_helperState.clear();
  m_hasState = false;
  m_wpm = 0;
  m_url = StrUtil::nteString(node.attribute("src"), "");
  chkStarts(node);
  // The copy is a handle to the same XML node, so the overrides change the document itself. They
  // must be written before VLComponent::init receives the node.
  pugi::xml_node n = node;
  if (VLConfig::characterType > 0)
    attributeOf(n, "data-icon-type").set_value(std::to_string(VLConfig::characterType).c_str());
  if (VLConfig::characterWidth > 0 && VLConfig::characterHeight > 0) {
    VLStylePtr st = VLStyle::parseString(node.attribute("style").value());
    st->setStyle("width", std::to_string(VLConfig::characterWidth) + "px");
    st->setStyle("height", std::to_string(VLConfig::characterHeight) + "px");
    attributeOf(n, "style").set_value(st->toString().c_str());
  }
  setMouseEnabled(!VLConfig::characterPreventDrag);
  setMouseChildren(!VLConfig::characterPreventDrag);
  return VLComponent::init(node, owner);
}

void VLHelper::setComponentType(const std::string& type) {
  // Unreadable and unknown types become character 1.
  int t = StrUtil::nteInt(type, 1);
  if (t != CHARACTER_MOVIE && !(t >= 1 && t <= 4) && !(t > 0 && (t == VLHelperComp::TYPE_5() || t == VLHelperComp::TYPE_6())))
    t = 1;
  releaseComponent();
  if (t == CHARACTER_MOVIE) {
    m_comp = std::make_shared<VLHelperMovie>(absUrl(m_url), [this] { movieDone(); });
  } else {
    m_comp = std::make_shared<VLHelperComp>();
    if (stage()) myResizeHandler(false);
  }
  if (auto d = m_comp->disp(); d && d->parent() != this) addNextBG(d);
  m_componentType = type;
  // The display may have taken the live clip while being added, still with its default character,
  // so the type is set afterwards.
  if (auto* b = builtIn()) b->setCharacter(t);
  setHelpState(STATE_STAND_BY);
}

void VLHelper::movieDone() { componentLoaded(); }

void VLHelper::setHelpState(const std::string& state) {
  // Stored first: a segment of one frame ends at once and sets "stand by" itself.
  m_helperState = state;
  m_hasState = true;
  // A movie that has not loaded gives no clip; the state is then stored but nothing plays.
  if (auto* mv = movie(); mv && mv->clip()) {
    Segment s = segmentOf(state, m_starts);
    std::function<void()> end;
    // The fallback cannot recurse further, because "stand by" has 0 passes and so gets no end
    // callback.
    if (s.passes != 0) end = [this] { setHelpState(STATE_STAND_BY); };
    mv->playFrom(s.first, s.last, s.passes, std::move(end));
  } else if (auto* b = builtIn()) {
    b->setState(state);
  }
}

std::string VLHelper::getHelpState() const { return m_hasState ? m_helperState : STATE_STAND_BY; }

void VLHelper::setWPM(double n) {
  if (auto* b = builtIn()) b->setWPM(n);
  // The built-in character gets the full value, but the stored one loses its fraction: 92.6 is
  // kept as 92.
  m_wpm = static_cast<int>(n);
  m_helperState = STATE_WPM;
  m_hasState = true;
}

void VLHelper::playElement(bool userStarted) {
  VLComponent::playElement(userStarted);
  auto* b = builtIn();
  if (playState() != "playing" || !b) return;
  // Taking the live clip comes first, since the component drops states while it does not hold the
  // clip.
  b->addClip();
  // A reading speed survives the start of play; other states go back to "stand by".
  if (m_hasState && m_helperState == STATE_WPM) {
    b->setWPM(m_wpm);
  } else {
    m_helperState = STATE_STAND_BY;
    m_hasState = true;
    b->setState(STATE_STAND_BY);
  }
}

void VLHelper::initElement() {
  setHelpState(STATE_STAND_BY);
  VLComponent::initElement();
}

void VLHelper::returnMe() {
  VLPooled::returnMe();  // the component element destroys the component
}

}  // namespace vela
