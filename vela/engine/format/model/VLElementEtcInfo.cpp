/*
 * Reads an element's secondary attributes and styles, such as its name, language, activity styles,
 * opacity and fonts, and applies opacity and visibility to the element. setup works in a fixed
 * order: texts and state styles first, then the activity data, then the fonts, which depend on
 * both. Less common values live in the m_rare block, made on first need, so readers must cope with
 * its absence. Display is kept twice: m_display_org is the authored wish, m_display the effective
 * state after the language check.
 */
#include "vela/engine/format/model/VLElementEtcInfo.h"

#include <cmath>

#include "rt/data/Json.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLLang.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

namespace {

using Kind = IEtcElement::Kind;

std::string attr(const pugi::xml_node& node, const char* name) {
  return StrUtil::nteString(node.attribute(name), "");
}

// An attribute of inline style text parsed with a parent style (absent: an empty style).
VLStylePtr styleAttr(const pugi::xml_node& node, const char* name, const VLStylePtr& parent) {
  return VLStyle::parseString(attr(node, name), parent);
}

// A flag that is on unless the attribute is "false".
bool onUnlessFalse(const pugi::xml_node& node, const char* name) {
  return StrUtil::nteBool(node.attribute(name), true);
}

// A JSON object of the attribute (language code -> font family); empty when it is not one.
rt::Json fontMap(const pugi::xml_node& node, const char* name) {
  auto a = node.attribute(name);
  if (!a) return rt::Json::object();
  auto j = rt::parseJson(a.value());
  return j && j->is_object() ? *j : rt::Json::object();
}

std::string fontFor(const rt::Json& map, const std::string& code) {
  auto it = map.find(code);
  if (it == map.end() || it->is_null()) return "";
  return StrUtil::nteString(*it, "");
}

// The configured language whose code is the current language's.
VLLangPtr currentConfiguredLang() {
  if (!VLConfig::currentLang) return nullptr;
  return VLLang::getLangByCode(VLConfig::multiLangs, VLConfig::currentLang->code());
}

}  // namespace

// Returned by reference, so the empty text is a static object that outlives the call.
const std::string& VLElementEtcInfo::noText() {
  static const std::string none;
  return none;
}

const VLStylePtr& VLElementEtcInfo::noStyle() {
  static const VLStylePtr none;
  return none;
}

const std::shared_ptr<VLActivityData>& VLElementEtcInfo::activity_data() const {
  static const std::shared_ptr<VLActivityData> none;
  return m_rare ? m_rare->activity_data : none;
}

VLElementEtcInfo::Rare& VLElementEtcInfo::rare() {
  if (!m_rare) m_rare = std::make_unique<Rare>();
  return *m_rare;
}

// An empty value doesn't create the block, but once the block exists it is still written, so a
// second setup clears an older text.
void VLElementEtcInfo::setRare(std::string Rare::*field, std::string value) {
  if (value.empty() && !m_rare) return;
  rare().*field = std::move(value);
}

// An element without a language is never hidden by this test; one with a language is hidden unless
// it equals the current code, and also when no current language is set.
bool VLElementEtcInfo::langHidden() const {
  const std::string& l = lang();
  if (l.empty()) return false;
  return !VLConfig::currentLang || VLConfig::currentLang->code() != l;
}

void VLElementEtcInfo::setOpacity(double o) {
  m_opacity = o;
  if (m_element) m_element->etcSetAlpha(o);
}

void VLElementEtcInfo::setup(const pugi::xml_node& node, const VLStylePtr& style) {
  if (!node || !style) {
    m_opacity = 1;
    m_display_org = m_display = true;
    if (m_rare) m_rare->activity_data.reset();
    return;
  }
  setRare(&Rare::name, attr(node, "name"));
  setRare(&Rare::title, attr(node, "title"));
  setRare(&Rare::className, attr(node, "class"));
  setRare(&Rare::lang, m_element && m_element->etcIsContainer() ? attr(node, "data-lang") : "");
  const Kind kind = m_element ? m_element->etcKind() : Kind::Plain;
  if (kind == Kind::ActivityText) setupActivityText(node, style);
  if (kind == Kind::Media || kind == Kind::TalkBox) setupMediaStyles(node, style);

  if (kind == Kind::Explanation) {
    m_opacity = 0;
    m_display_org = false;
  } else {
    auto d = style->getStyle(VLStyle::ST_display);
    m_display_org = !(d && *d == "none");
    auto o = style->getStyle(VLStyle::ST_opacity);
    double v = o ? VLFormatUtil::parseLeadingFloat(*o) : NAN;
    // Values out of range are dropped, not clamped: "1.5" gives 1, as does text without a number,
    // while "0" stays 0.
    m_opacity = std::isnan(v) || v < 0 || v > 1 ? 1 : v;
  }
  if (m_element) m_element->etcSetAlpha(m_opacity);
  // langHidden reads the language stored above, so this has to come after the texts.
  m_display = m_display_org && !langHidden();

  // setupFonts asks for the activity data, so the lookup goes first.
  findActivityData();
  setupFonts(node, style);
}

void VLElementEtcInfo::setupActivityText(const pugi::xml_node& node, const VLStylePtr& style) {
  m_sameFont = onUnlessFalse(node, "normal-focus-same");
  // rare() creates the block here, which is why m_rare is used without a test below.
  rare().style_activity = styleAttr(node, "data-activity-style", style);
  setRare(&Rare::prefix, attr(node, "data-prefix"));
  setRare(&Rare::sufix, attr(node, "data-sufix"));
  if (m_sameFont) {
    // The activity state changes colours and decorations, never the font or its size.
    for (const char* p : {VLStyle::ST_fontFamily, VLStyle::ST_fontSize}) {
      auto v = style->getStyle(p);
      m_rare->style_activity->setStyle(p, v ? *v : "");
    }
  }
}

void VLElementEtcInfo::setupMediaStyles(const pugi::xml_node& node, const VLStylePtr& style) {
  Rare& r = rare();
  r.style_activity = styleAttr(node, "data-activity-style", style);
  r.style_focused = styleAttr(node, "data-focused-style", style);
  if (onUnlessFalse(node, "data-kor-eng-smae-style")) {
    // Copies are needed because setupFonts later writes a font into style_kor, which must not
    // reach the base style.
    r.style_kor = style->clone();
    r.style_activity_kor = r.style_activity->clone();
    r.style_focused_kor = r.style_focused->clone();
  } else {
    r.style_kor = styleAttr(node, "data-kor-style", style);
    r.style_activity_kor = styleAttr(node, "data-activity-style-kor", r.style_activity);
    r.style_focused_kor = styleAttr(node, "data-focused-style-kor", r.style_focused);
  }
}

void VLElementEtcInfo::findActivityData() {
  // Cleared first, so that a failed lookup doesn't leave the data of an earlier setup.
  if (m_rare) m_rare->activity_data.reset();
  if (!m_element) return;
  const std::string id = m_element->etcId();
  std::shared_ptr<VLActivityData> data;
  if (m_element->etcInOptionBox()) {
    // An option's part shows the question's item of its kind.
    if (auto own = m_element->etcDataById(id)) data = m_element->etcQuestionItemLike(*own);
  } else {
    data = m_element->etcDataById(id);
  }
  if (data) rare().activity_data = std::move(data);
}

// Puts the current language's font into the styles. The font comes from the node's map under the
// language code, else from the language itself: with {"en":"A"}, code "en" gives A and "fr" gives
// lang->font(). The activity style takes the same font when m_sameFont is set, else its own map's
// entry, with the first font as fallback.
void VLElementEtcInfo::setupFonts(const pugi::xml_node& node, const VLStylePtr& style) {
  const Kind kind = m_element ? m_element->etcKind() : Kind::Plain;
  VLLangPtr lang;
  if (kind == Kind::ActivityText && activity_data() && m_element->etcIsTranslation(*activity_data()) &&
      (lang = currentConfiguredLang())) {
    std::string font = fontFor(fontMap(node, "data-multi-fonts"), lang->code());
    if (font.empty()) font = lang->font();
    std::string activityFont = m_sameFont ? font : fontFor(fontMap(node, "data-multi-activity-fonts"), lang->code());
    if (activityFont.empty()) activityFont = font;
    style->setStyle(VLStyle::ST_fontFamily, font);
    if (style_activity()) style_activity()->setStyle(VLStyle::ST_fontFamily, activityFont);
  }
  if ((kind == Kind::Media || kind == Kind::TalkBox) && style_kor() && (lang = currentConfiguredLang())) {
    std::string font = fontFor(fontMap(node, "data-multi-activity-fonts"), lang->code());
    if (font.empty()) font = lang->font();
    style_kor()->setStyle(VLStyle::ST_fontFamily, font);
  }
}

// Changes the effective display and passes it on to the element. The authored wish is stored
// before the language check, so with language "ko" and current code "en" an authored show sets
// m_display_org but leaves m_display false. An unchanged state returns early, so repeated calls
// don't ask for playback again.
void VLElementEtcInfo::setDisplay(bool show, bool authored) {
  if (authored) m_display_org = show;
  if (show && langHidden()) show = false;
  if (m_display == show) return;
  m_display = show;
  if (!m_element) return;
  if (show) {
    if (m_element->etcLoadState() < LoadState::LOADING) m_element->etcLoad();
    m_element->etcPlay();
    m_element->etcSetVisible(true);
  } else {
    m_element->etcSetVisible(false);
    const Kind kind = m_element->etcKind();
    if (kind == Kind::Media || kind == Kind::EmbedMovie) m_element->etcStopHere();
  }
}

}  // namespace vela
