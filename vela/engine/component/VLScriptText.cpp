/*
 * Shows a single line by rebuilding the flow whenever the line or the languages change. The
 * setters store their values and call load, which clears the view, has the line prepare its two
 * elements, adds them to the flow and calls resize to compose. The completed composition then
 * leads to updateBoxes. New formats show at the next load, as setFormat does not start one.
 */
#include "vela/engine/component/VLScriptText.h"

namespace vela {

VLScriptText::VLScriptText() = default;

VLScriptText::~VLScriptText() { destory(); }

// Needs the view to be owned by a shared_ptr, so it cannot be used during construction or
// destruction.
std::shared_ptr<rt::DisplayObjectContainer> VLScriptText::contentContainer() {
  return std::static_pointer_cast<rt::DisplayObjectContainer>(shared_from_this());
}

void VLScriptText::setSyncObj(const VLSyncObjPtr& line, const VLSpeakerInfo& speaker) {
  m_viewSpeaker = speaker;
  if (line == m_syncObj) return;
  m_syncObj = line;
  load();
}

void VLScriptText::setViewEng(bool v) {
  m_viewEng = v;
  load();
}

void VLScriptText::setViewKor(bool v) {
  m_viewKor = v;
  load();
}

// These flags choose which elements enter the flow; the view flags are passed to loadScript
// instead.
void VLScriptText::setLoadLang(bool eng, bool kor, bool reload) {
  if (eng == m_loadEng && kor == m_loadKor) return;
  m_loadEng = eng;
  m_loadKor = kor;
  if (reload) load();
}

void VLScriptText::setViewLang(bool eng, bool kor, bool sub) {
  m_viewEng = eng;
  m_viewKor = kor;
  m_viewSub = kor && sub;
  load();
}

void VLScriptText::setFormat(const std::string& boxTypeEng, const std::string& boxTypeKor,
                             const std::shared_ptr<RichTextFormat>& normal, const std::shared_ptr<RichTextFormat>& focused,
                             const std::shared_ptr<RichTextFormat>& activity,
                             const std::shared_ptr<RichTextFormat>& normalKor,
                             const std::shared_ptr<RichTextFormat>& focusedKor,
                             const std::shared_ptr<RichTextFormat>& activityKor) {
  VLScriptBase::setFormat(boxTypeEng, boxTypeKor, normal, focused, activity, normalKor, focusedKor, activityKor);
  // The base call has just filled m_format_flow, so it can be dereferenced here.
  m_format_flow->verticalAlign = rt::VerticalAlign::Middle;
}

void VLScriptText::clear() {
  // Listening stops first, so taking the text down cannot start box building.
  listenFlow(false);
  removeAreas();
  VLScriptBase::clear();
}

void VLScriptText::load() {
  clear();
  if (!m_syncObj || !m_format_flow || !stage()) return;
  // Made before listenFlow, which ignores a missing flow.
  if (!m_flow) m_flow = std::make_shared<rt::TextFlow>();
  listenFlow(true);
  m_syncObj->loadScript(m_viewEng, m_viewKor, m_formats, m_viewSpeaker, m_viewSub);
  m_syncObj->eng()->setFormat(m_format_para);
  m_syncObj->kor()->setFormat(m_format_para);
  if (m_loadEng) m_flow->addChild(m_syncObj->eng());
  if (m_loadKor) m_flow->addChild(m_syncObj->kor());
  m_flow->setFormat(*m_format_flow);
  resize(m_width, m_height);
}

void VLScriptText::resize(double width, double height) {
  // Stored even when nothing can be composed yet, so a later load can use the size.
  m_width = width;
  m_height = height;
  if (width == 0 || height == 0 || !stage() || !m_flow) return;
  if (!m_textLayer) {
    m_textLayer = rt::make<rt::Sprite>();
    // Index 0 keeps the text beneath the view's other children.
    addChildAt(m_textLayer, 0);
  }
  if (!m_area || m_flow->area() != m_area.get()) {
    m_area = std::make_shared<rt::CompositionArea>(m_textLayer, width, height);
    m_flow->setArea(m_area);
  } else {
    m_area->setCompositionSize(width, height);
  }
  m_flow->compose();
}

// Also runs from the destructor, so it avoids clear, which needs contentContainer.
void VLScriptText::destory() {
  listenFlow(false);
  removeAreas();
}

}  // namespace vela
