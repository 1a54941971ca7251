/*
 * Splits six rich-text formats into flow, paragraph and character settings, and keeps boxes over
 * the activity words of a composed flow. A subclass loads text with those formats and composes;
 * when the flow reports completion, flowUpdated runs, and updateBoxes can then walk the flow tree
 * to make or restyle a box for each activity span. A box knows its span but not the reverse, so
 * lookups scan the content layer. Formats must be set before text is loaded, and the flow must
 * exist before listening starts.
 */
#include "vela/engine/component/VLScriptBase.h"

#include "vela/common/util/DisplayUtil.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/TextFormatMapping.h"
#include "vela/engine/tfl/VLBox.h"

namespace vela {

namespace {
// Formats keep characters only: paragraph settings live in the paragraph and flow formats.
void characterOnly(rt::TextFormat& f) {
  f.marginLeft.reset();
  f.marginRight.reset();
  f.marginTop.reset();
  f.marginBottom.reset();
  f.textAlign.reset();
  f.verticalAlign.reset();
  f.blockProgression.reset();
  f.textIndent.reset();
}

void completeFormat(RichTextFormat& f) {
  if (!f.textDecoration) f.textDecoration = "none";
  if (!f.color) f.color = 0;
}

// Finds a box by span identity, not by text, so two equal words keep separate boxes. Null means no
// layer or no box yet.
std::shared_ptr<VLBox> boxOf(rt::DisplayObjectContainer* layer, const rt::FlowLeafElement* span) {
  if (!layer) return nullptr;
  for (int i = 0; i < layer->numChildren(); ++i)
    if (auto b = std::dynamic_pointer_cast<VLBox>(layer->getChildAt(i)); b && b->span().get() == span) return b;
  return nullptr;
}
}  // namespace

VLScriptBase::VLScriptBase() = default;

// The flow is shared and may outlive the view, so its listener has to go first.
VLScriptBase::~VLScriptBase() { listenFlow(false); }

bool VLScriptBase::drawsBoxes(const std::string& t) { return t == "underline" || t == "border"; }

void VLScriptBase::setFormat(const std::string& boxTypeEng, const std::string& boxTypeKor,
                             const std::shared_ptr<RichTextFormat>& normal, const std::shared_ptr<RichTextFormat>& focused,
                             const std::shared_ptr<RichTextFormat>& activity,
                             const std::shared_ptr<RichTextFormat>& normalKor,
                             const std::shared_ptr<RichTextFormat>& focusedKor,
                             const std::shared_ptr<RichTextFormat>& activityKor) {
  m_boxType_eng = boxTypeEng;
  m_boxType_kor = boxTypeKor;
  // Stands in for every null format, so missing ones still get the defaults. It must outlive the
  // conversions below, which read it through given.
  RichTextFormat empty;
  RichTextFormat* given[6] = {normal.get(), focused.get(), activity.get(), normalKor.get(), focusedKor.get(),
                              activityKor.get()};
  for (auto*& g : given) {
    if (!g) g = &empty;
    completeFormat(*g);
  }
  // Taken before characterOnly strips the formats: the flow and paragraph settings come from the
  // script's normal format alone.
  const rt::TextFormat n = toTextLayoutFormat(*given[0]);
  rt::TextFormat flow;
  flow.verticalAlign = n.verticalAlign;
  flow.blockProgression = n.blockProgression;
  flow.textAlign = n.textAlign;
  flow.setPadding(5);
  m_format_flow = flow;
  m_format_para = rt::TextFormat{};
  m_format_para.textIndent = n.textIndent;
  m_format_para.marginLeft = n.marginLeft;
  m_format_para.marginRight = n.marginRight;
  m_format_para.marginTop = n.marginTop;
  m_format_para.marginBottom = n.marginBottom;

  VLScriptFormats f;
  f.normal = n;
  f.focused = toTextLayoutFormat(*given[1]);
  f.activity = toTextLayoutFormat(*given[2]);
  f.normal_kor = toTextLayoutFormat(*given[3]);
  f.focused_kor = toTextLayoutFormat(*given[4]);
  f.activity_kor = toTextLayoutFormat(*given[5]);
  // Focused and activity words take the font of their language's normal format. With script font A
  // and no translation font, all six use A; with translation font B, the three translation formats
  // use B. The fallback must therefore come before the two copies from normal_kor.
  f.focused.fontFamily = n.fontFamily;
  f.activity.fontFamily = n.fontFamily;
  if (!f.normal_kor.fontFamily) f.normal_kor.fontFamily = n.fontFamily;
  f.focused_kor.fontFamily = f.normal_kor.fontFamily;
  f.activity_kor.fontFamily = f.normal_kor.fontFamily;
  for (rt::TextFormat* c : {&f.focused, &f.activity, &f.normal_kor, &f.focused_kor, &f.activity_kor})
    c->lineHeight = n.lineHeight;
  for (rt::TextFormat* c : {&f.normal, &f.focused, &f.activity, &f.normal_kor, &f.focused_kor, &f.activity_kor})
    characterOnly(*c);
  // The word turns transparent instead of being left out, so it keeps its place in the layout
  // while the box draws it.
  if (drawsBoxes(m_boxType_eng)) f.activity.textAlpha = 0;
  if (drawsBoxes(m_boxType_kor)) f.activity_kor.textAlpha = 0;
  m_formats = f;
}

// Recurses through groups. Any child that is not a group is taken to be a leaf, which the static
// cast relies on.
void VLScriptBase::removeVLBox(VLScriptBase* view, rt::FlowGroupElement& group) {
  if (!view) return;
  auto layer = view->contentContainer();
  for (const auto& c : group.children()) {
    if (auto g = std::dynamic_pointer_cast<rt::FlowGroupElement>(c)) {
      removeVLBox(view, *g);
    } else if (c->typeName() == VLSyncObj::ACTIVITY_STYLE_NAME) {
      if (auto b = boxOf(layer.get(), static_cast<rt::FlowLeafElement*>(c.get()))) {
        b->removeFromParent();
        b->unloadSub();
      }
    }
  }
}

std::vector<std::shared_ptr<VLBox>> VLScriptBase::boxes() {
  std::vector<std::shared_ptr<VLBox>> out;
  auto layer = contentContainer();
  if (!layer) return out;
  for (int i = 0; i < layer->numChildren(); ++i)
    if (auto b = std::dynamic_pointer_cast<VLBox>(layer->getChildAt(i))) out.push_back(b);
  return out;
}

// The first group of a shown language sets the marker for its whole subtree, and nested groups
// cannot change it. Words under a language that is not shown keep Marker::None and get no box.
void VLScriptBase::checkVLBox(rt::FlowGroupElement& group, bool eng, bool kor, Marker marker) {
  auto layer = contentContainer();
  if (!layer) return;
  for (const auto& c : group.children()) {
    if (auto g = std::dynamic_pointer_cast<rt::FlowGroupElement>(c)) {
      Marker m = marker;
      if (m == Marker::None) {
        if (g->typeName() == VLSyncObj::TYPE_ENG_NAME && eng) m = Marker::Eng;
        else if (g->typeName() == VLSyncObj::TYPE_KOR_NAME && kor) m = Marker::Kor;
      }
      checkVLBox(*g, eng, kor, m);
      continue;
    }
    if (c->typeName() != VLSyncObj::ACTIVITY_STYLE_NAME) continue;
    if (!((marker == Marker::Eng && eng) || (marker == Marker::Kor && kor))) continue;
    auto span = std::static_pointer_cast<rt::FlowLeafElement>(c);
    VLStylePtr style = VLStyle::formatToStyle(fromTextLayoutFormat(span->computedFormat()));
    // A box from an earlier composition is restyled and not duplicated; both kinds are then told
    // that the composition is complete, since it may have moved the word.
    auto box = boxOf(layer.get(), span.get());
    if (box) box->setStyle(style);
    else box = VLBox::getInstance(span->text(), span, style, layer);
    box->setBoxType(marker == Marker::Kor ? m_boxType_kor : m_boxType_eng);
    box->parentUpdateComplete();
  }
}

void VLScriptBase::updateBoxes() {
  if (!m_flow || m_flow->isComposing()) return;
  const bool eng = m_viewEng && drawsBoxes(m_boxType_eng);
  const bool kor = m_viewKor && drawsBoxes(m_boxType_kor);
  if (eng || kor) checkVLBox(*m_flow, eng, kor);
}

// Does nothing without a flow or when the state is unchanged, so repeated calls never add a second
// listener.
void VLScriptBase::listenFlow(bool on) {
  if (!m_flow || on == m_flowListening) return;
  m_flowListening = on;
  if (on) m_conns += m_flow->addEventListener(rt::Event::UPDATE_COMPLETE, this, &VLScriptBase::onFlowUpdate);
  else m_flow->removeEventListener(rt::Event::UPDATE_COMPLETE, this, &VLScriptBase::onFlowUpdate);
}

void VLScriptBase::onFlowUpdate(rt::Event&) {
  if (m_flow && !m_flow->isComposing()) flowUpdated();
}

// With m_area null, the next layout has to make a new area.
void VLScriptBase::removeAreas() {
  if (m_flow) m_flow->removeArea();
  m_area.reset();
}

void VLScriptBase::clear() {
  graphics().clear();
  if (auto layer = contentContainer()) {
    // The layer may be the view itself, whose graphics are already cleared.
    if (layer.get() != this)
      if (auto* s = dynamic_cast<rt::Sprite*>(layer.get())) s->graphics().clear();
    // Backwards, because each step removes a child and would shift the indices after it.
    for (int i = layer->numChildren() - 1; i >= 0; --i) {
      auto child = layer->getChildAt(i);
      if (auto sub = std::dynamic_pointer_cast<VLSubBaseElement>(child)) {
        sub->unloadSub();
        sub->removeFromParent();
      } else {
        layer->removeChildAt(i);
        DisplayUtil::unloadAll(child);
      }
    }
  }
  m_textLayer.reset();
  if (m_flow) {
    // Only the children go; the flow object stays for the next load.
    for (int i = m_flow->numChildren() - 1; i >= 0; --i) m_flow->removeChildAt(i);
  }
  MPRScriptText::clear();
}

}  // namespace vela
