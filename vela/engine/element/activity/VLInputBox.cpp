/*
 * Hosts one answer field for a page element and gives it what it is judged by. Set-up settles the
 * tab index, copies the element's style for the field, hands over either a list of sentences or
 * one expected answer, and then registers the field with the page. Loading prepares the page's
 * sounds and shows the first sentence if there is one; a reset clears the field and shows that
 * sentence again. Drawing keeps the field on the content rectangle, and release takes it off the
 * page's list before dropping it.
 */
#include "vela/engine/element/activity/VLInputBox.h"

#include <cstdio>

#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/component/VLPageAnswers.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

namespace {

std::string boxHex6(std::uint32_t c) {
  char buf[8];
  // The mask keeps the text at seven characters, which with the terminator fill the buffer
  // exactly.
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
  return buf;
}

}  // namespace

std::string VLInputBox::expectedAt(const Json& corrects, int tabIndex) {
  // Index 0 would pass the size test and then read before the first entry, so the lower bound is
  // tested too.
  if (!corrects.is_array() || tabIndex < 1 || corrects.size() < static_cast<std::size_t>(tabIndex)) return "";
  const Json& entry = corrects[static_cast<std::size_t>(tabIndex - 1)];
  if (entry.is_array() && !entry.empty()) return StrUtil::trim(StrUtil::textForm(entry[0]));
  return StrUtil::trim(StrUtil::textForm(entry));
}

SetupResult VLInputBox::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  auto* page = dynamic_cast<VLPage*>(ownerPage());
  m_input = VLInput::forPage(ownerPage(), false);

  int tab = StrUtil::nteInt(node.attribute("tabindex").value(), 0);
  // Without a positive index the field takes the place after the inputs already registered: with
  // two in the list it becomes 3. Such fields therefore depend on the order of set-up.
  if (tab < 1 && page && page->inputs_sa()) tab = static_cast<int>(page->inputs_sa()->size()) + 1;
  if (tab < 1) return SetupResult::fail(TAB_INDEX_ERROR);

  if (style()) {
    if (!style()->getStyle(VLStyle::ST_textAlign)) style()->setStyle(VLStyle::ST_textAlign, "center");
    if (!style()->getStyle(VLStyle::ST_verticalAlign)) style()->setStyle(VLStyle::ST_verticalAlign, "middle");
  }
  // The field works on a clone, so the box type set next stays off the element's own style.
  VLStylePtr fieldStyle = style() ? style()->clone() : VLStyle::parseString("");
  fieldStyle->setStyle(VLStyle::ST_zetoBoxType, "border");

  auto act = pageActivity();
  if (act && act->typeCode() == VLActivity::TYPE_TYPING) {
    std::vector<std::string> sentences;
    const Json& script = act->getValue("data-script");
    if (script.is_array())
      for (const Json& s : script) sentences.push_back(StrUtil::textForm(s));
    // A positive configured count overrides the activity's retry limit.
    const int repeat =
        VLConfig::scriptRepeatCnt > 0 ? VLConfig::scriptRepeatCnt : StrUtil::nteInt(act->getValue("data-retry-limit"), 0);
    m_input->setup("", fieldStyle,
                   script.is_array() ? std::optional<std::vector<std::string>>(sentences) : std::nullopt, repeat);
  } else {
    m_input->setup(act ? expectedAt(act->getCorrects(), tab) : "", fieldStyle, std::nullopt, 0);
  }
  m_input->setMyTabIndex(static_cast<unsigned>(tab));
  if (page) page->addSAInput(m_input.get());
  return {};
}

bool VLInputBox::load() {
  if (!VLElement::load()) return false;
  addPrevIcon(m_input);
  contentLoadComplete();
  if (m_input->arrTY() && !m_input->arrTY()->empty()) {
    if (auto* page = dynamic_cast<VLPage*>(ownerPage())) {
      page->initCorrectSound();
      page->initWrongSound();
    }
    showFirstSentence();
  }
  return true;
}

void VLInputBox::showFirstSentence() {
  const auto& sentences = m_input->arrTY();
  auto* page = dynamic_cast<VLPage*>(ownerPage());
  if (!sentences || sentences->empty() || !page) return;
  VLPageAnswers::showSentence(*page, sentences->front());
}

void VLInputBox::initElement() {
  VLElement::initElement();
  if (!m_input) return;
  m_input->clear();
  showFirstSentence();
}

void VLInputBox::myDrawBG() {
  const auto& left = geom()->brdL();
  if (background()) {
    // The background is drawn with borders of zero width, because the field shows the border
    // itself: its style takes the element's left border colour and width below.
    auto none = left ? left->clone() : nullptr;
    if (none) none->setWidth(0);
    const rt::Rectangle r = geom()->rect();
    background()->draw(rt::Rectangle(0, 0, r.width, r.height), none, none, none, none, nullptr, focused());
  }
  if (!m_input) return;
  auto s = m_input->style();
  if (left && s) {
    s->setStyle(VLStyle::ST_color, boxHex6(left->color()));
    s->setStyle(VLStyle::ST_borderWidth, std::to_string(left->width()));
  }
  const rt::Rectangle c = geom()->contentRect();
  m_input->draw(c.width, c.height);
  m_input->setPosition(c.x, c.y);
}

void VLInputBox::changedFocus(bool focus) {
  if (focus && m_input) m_input->setFocus(true, true);
}

void VLInputBox::returnMe() {
  // The page lets go of its list with itself; a field released before its page leaves it
  // too, so that the list never holds a released field.
  if (m_input) {
    if (auto* page = dynamic_cast<VLPage*>(ownerPage())) page->removeSAInput(m_input.get());
    m_input->unload();
    m_input->removeFromParent();
    m_input.reset();
  }
  VLPooled::returnMe();
}

}  // namespace vela
