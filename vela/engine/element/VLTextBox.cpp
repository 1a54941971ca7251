#include "vela/engine/element/VLTextBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rt/core/Runtime.h"
#include "rt/device/Device.h"
#include "rt/display/Stage.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/format/TextFormatMapping.h"
#include "vela/engine/format/VLFilters.h"
#include "vela/engine/tfl/VLXhtmlParser.h"

namespace vela {

namespace {

// The mask keeps the number to six digits, so the buffer's eight bytes hold the sign, the digits
// and the terminator; 255 gives "#0000FF".
std::string hexColor(std::int64_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return buf;
}

// Without a runtime or a device service the result is empty, which loadText treats like any
// language other than "ja".
std::string deviceLanguage() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  rt::Device* d = r ? r->service<rt::Device>() : nullptr;
  return d ? d->language() : "";
}

// The text boxes' copies of their source nodes, all in one document: a document of its own
// for each would take a whole page of the parser's memory (32 KB) for a few hundred bytes of
// text. Never destroyed, so that text boxes still pooled at exit can let go of theirs.
pugi::xml_document& sourceCopies() {
  static auto* copies = new pugi::xml_document;
  return *copies;
}


}  // namespace

// The buttons ask for the scroller through a callback because it does not exist yet: loadText
// creates it and returnMe gives it away again.
VLTextBox::VLTextBox(std::string type)
    : VLPooled(std::move(type)), m_scrollButtons(*this, [this] { return m_scroller.get(); }) {
  m_scrollerInfo = std::make_unique<VLScrollerInfo>();
}

// The shared document outlives every text box, so a node not removed here would stay in memory
// until the process ends.
VLTextBox::~VLTextBox() { dropXml(); }

// --- element contract -----------------------------------------------------------------------

SetupResult VLTextBox::init(const pugi::xml_node& node, VLContainer* owner) {
  // The container consumes its children's nodes after set-up: the text keeps its own copy.
  dropXml();
  if (node) m_xml = sourceCopies().append_copy(node);
  return VLElement::init(node, owner);
}

// Resetting the handle makes a second call harmless; init, returnMe and the destructor can follow
// one another in any order.
void VLTextBox::dropXml() {
  if (m_xml) sourceCopies().remove_child(m_xml);
  m_xml = pugi::xml_node();
}

bool VLTextBox::load() {
  if (!VLElement::load()) return false;
  // Reset before loadText, so that a fresh load shows the text in its own colours.
  m_tempColor = -1;
  m_scrollButtons.find(m_scrollerInfo->scrUpBtnID(), m_scrollerInfo->scrDownBtnID());
  // Clearing first lets a repeated load start from empty layers instead of adding to the previous
  // text.
  clearText();
  loadText();
  return true;
}

void VLTextBox::unload() {
  m_tempColor = -1;
  VLElement::unload();
  clearText();
}

void VLTextBox::returnMe() {
  m_tempColor = -1;
  m_scrollerInitedByResize = false;
  m_scrollButtons.forget();
  m_scrollButtons.listenScroller(false);
  // The scroller goes back through its own class, and the empty pointer makes the next loadText
  // fetch another one.
  if (m_scroller) {
    VLScroller::returnInstance(m_scroller);
    m_scroller.reset();
  }
  VLPooled::returnMe();
  // The source copy goes last, so xml() still answers while the base classes release the element.
  dropXml();
}

void VLTextBox::initElement() {
  VLElement::initElement();
  if (m_scrollMode && m_scroller) initScroll();
  // A temporary colour is part of the parsed flow, so removing it takes a full rebuild. Without
  // one the flow stays, and only the boxes go back to their starting state.
  if (m_tempColor >= 0) {
    m_tempColor = -1;
    clearText();
    loadText();
  } else {
    for (auto& b : getVLBoxs()) b->gotoOrg();
  }
}

std::string VLTextBox::getDataSrc() const { return m_textFlow ? m_textFlow->getText() : ""; }

// --- own operations -------------------------------------------------------------------------

std::vector<std::shared_ptr<VLBox>> VLTextBox::getVLBoxs() const {
  std::vector<std::shared_ptr<VLBox>> v;
  if (!m_textSubBox) return v;
  for (int i = 0; i < m_textSubBox->numChildren(); ++i)
    if (auto b = std::dynamic_pointer_cast<VLBox>(m_textSubBox->getChildAt(i))) v.push_back(b);
  return v;
}

void VLTextBox::focusedInput(VLInput& field) {
  // The field's bounds are measured relative to the box layer, so both must be on the stage; text
  // that does not scroll has nothing to move.
  if (!field.stage() || !m_textSubBox || !m_textSubBox->stage() || !m_scrollMode || !m_scroller) return;
  rt::Rectangle r = field.getBounds(m_textSubBox.get());
  m_scroller->scrollToBnd(r, r, true, true);
}

void VLTextBox::setTempColor(std::int64_t color) {
  // The value is normalised before it is compared, so that equal colours cause no rebuild: -5
  // becomes -1 (none) and 0xFF112233 becomes 0x112233. Zero is a real colour, black.
  if (color < 0) color = -1;
  if (color > 0xFFFFFF) color &= 0xFFFFFF;
  if (color == m_tempColor) return;
  m_tempColor = color;
  clearText();
  loadText();
}

rt::Rectangle VLTextBox::getTextRect() const {
  if (!m_textFlow || !m_area || m_textFlow->numLines() == 0) return {};
  return m_area->contentBounds();
}

std::shared_ptr<VLBox> VLTextBox::boxOf(const VLInput& field) const {
  for (auto& b : getVLBoxs())
    if (b->answerField().get() == &field) return b;
  return nullptr;
}

std::string VLTextBox::blankText(VLInput& field) {
  auto box = boxOf(field);
  return box && box->span() ? box->span()->text() : "";
}

void VLTextBox::setBlankText(VLInput& field, const std::string& text) {
  auto box = boxOf(field);
  // Only a span element can take new text; other leaves are left alone, and unchanged text costs
  // no layout.
  auto* span = box ? dynamic_cast<rt::SpanElement*>(box->span().get()) : nullptr;
  if (!span || span->text() == text) return;
  span->setText(text);
  // The span object stays the same, so placeBoxes finds its existing box again and the answer
  // field in it survives the new layout.
  compose();
}

// --- hooks ----------------------------------------------------------------------------------

rt::TextFlowPtr VLTextBox::getTextFlow() { return parseText(); }

rt::TextFlowPtr VLTextBox::parseText(VLXhtmlParser::FindWordHandler findWord) {
  VLStylePtr s = style() ? style() : VLStyle::parseString("");
  if (m_tempColor >= 0) {
    // The colour is set on a clone, because the element's own style must still hold the original
    // colour when the temporary one is removed.
    s = s->clone();
    s->setStyle(VLStyle::ST_color, hexColor(m_tempColor));
  }
  return VLXhtmlParser::parse(xml(), s, std::move(findWord));
}

std::string VLTextBox::getBoxType() const {
  return style() ? style()->getStyle(VLStyle::ST_zetoBoxType).value_or("") : "";
}

std::shared_ptr<VLBox> VLTextBox::newVLBox(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span) {
  // The activity style takes precedence over the element's style when there is one.
  VLStylePtr s = etcInfo() && etcInfo()->style_activity() ? etcInfo()->style_activity() : style();
  return VLBox::getInstance(text, span, s ? s : VLStyle::parseString(""), m_textSubBox);
}

void VLTextBox::loadText() {
  const VLStylePtr st = style() ? style() : VLStyle::parseString("");
  m_vertical = st->getStyle(VLStyle::ST_writingMode).value_or("") == "rl";
  m_scrollMode = geom()->bScroll();
  m_openRecomposed = false;
  if (!m_textBox) m_textBox = rt::make<rt::Sprite>();
  if (!m_textSubBox) m_textSubBox = rt::make<rt::Sprite>();
  m_scrollerInitedByResize = false;

  if (m_scrollMode) {
    // Scrolling is allowed only in the direction in which lines are added: sideways for vertical
    // text, up and down for horizontal text.
    const std::string h = m_vertical ? VLScroller::AUTO : VLScroller::OFF;
    const std::string v = m_vertical ? VLScroller::OFF : VLScroller::AUTO;
    if (m_scroller) {
      m_scroller->setOverflow(h, v, m_vertical);
    } else {
      auto ss = VLStyle::parseString("");
      ss->setStyle(VLStyle::ST_overflowX, h);
      ss->setStyle(VLStyle::ST_overflowY, v);
      m_scroller = VLScroller::getInstance(*ss, true, true, m_vertical);
    }
    if (m_scroller) {
      VLScrollBarOptions o;
      o.barShow = static_cast<int>(m_scrollerInfo->barShow());
      o.barColor = m_scrollerInfo->barColor();
      o.barGap = m_scrollerInfo->barGap();
      m_scroller->setInfo(o);
      addPrevIcon(m_scroller);
      m_scroller->contentBox()->addChild(m_textBox);
      m_scroller->contentBox()->addChild(m_textSubBox);
      m_scrollButtons.listenScroller(true);
    } else {
      // With no scroller to be had, the text falls back to the plain layout. The test below is
      // therefore a separate one and not an else: it must see this change.
      m_scrollMode = false;
    }
  }
  if (!m_scrollMode) {
    addPrevIcon(m_textBox);
    addPrevIcon(m_textSubBox);
  }

  // getTextFlow is the hook through which derived texts supply their flow; it must return one, as
  // the result is used unchecked.
  m_textFlow = getTextFlow();
  ++m_textBuilds;
  rt::TextFormat f = toTextLayoutFormat(*st->getFormat());
  if (m_tempColor >= 0) f.color = static_cast<std::uint32_t>(m_tempColor);
  if (!keepsTextBackground()) {
    f.backgroundColor.reset();
    f.backgroundAlpha = 0;
  }
  f.blockProgression = m_vertical ? rt::BlockProgression::RL : rt::BlockProgression::TB;
  f.whiteSpaceCollapse = rt::WhiteSpaceCollapse::Preserve;
  f.breakOpportunity = rt::BreakOpportunity::Auto;
  f.setPadding(BOX_PADDING);
  f.textAlpha = 1;
  f.locale = m_vertical ? (deviceLanguage() == "ja" ? "ja" : "zh") : "en-US";
  m_textFlow->setFormat(f);

  if (auto shadow = VLFilters::getDropShadowFilter(st->getStyle(VLStyle::ST_textShadow).value_or("")))
    m_textBox->setFilters({*shadow});
  else
    m_textBox->setFilters({});

  const rt::Rectangle c = geom()->contentRect();
  // A very small rectangle is still composed at the minimum of 28: a content width of 10 gives a
  // composition width of 28. With automatic size both limits are lifted and the rectangle later
  // takes the text's measured size.
  double w = std::max(c.width, MIN_COMPOSE_SIZE), h = std::max(c.height, MIN_COMPOSE_SIZE);
  if (geom()->autoSize()) {
    w = h = rt::CompositionArea::UNLIMITED;
  }
  // Scrolling text keeps its limit along the line and loses it across the lines. The layers start
  // at the origin, since the text's bounds are not known before the first layout; myResizeHandler
  // corrects them later.
  if (m_scrollMode) {
    placeTextLayers(0, 0);
    m_scroller->setPosition(c.x, c.y);
    m_scroller->resizeMe(std::max(c.width, MIN_COMPOSE_SIZE), std::max(c.height, MIN_COMPOSE_SIZE));
    (m_vertical ? w : h) = rt::CompositionArea::UNLIMITED;
  } else {
    placeTextLayers(c.x, c.y);
  }
  m_area = std::make_shared<rt::CompositionArea>(m_textBox, w, h);
  m_textFlow->setArea(m_area);
  // Connected before the first compose, as flowUpdateComplete has to see that layout to size the
  // element and complete its loading.
  m_conns += m_textFlow->addEventListener(rt::Event::UPDATE_COMPLETE, this, &VLTextBox::onFlowUpdated);
  // Off the stage the layout is left to onAddedToStage, which composes each time the element
  // reaches the stage while the text is loaded.
  if (stage()) compose();
  listenStage(true);
}

void VLTextBox::compose() {
  if (m_textFlow) m_textFlow->compose();
}

bool VLTextBox::layOutAhead(int& budget) const { return !m_textFlow || stage() || m_textFlow->layOutAhead(budget); }

void VLTextBox::onFlowUpdated(rt::Event&) { flowUpdateComplete(); }

void VLTextBox::flowUpdateComplete() {
  if (!m_textFlow || !m_area) return;
  const rt::Rectangle t = m_area->contentBounds();
  const rt::Rectangle c = geom()->contentRect();
  if (geom()->autoSize()) {
    const double w = std::ceil(t.width), h = std::ceil(t.height);
    if (w != c.width || h != c.height) {
      geom()->chgContentRect(w, h);
      changedGeomMatrix();
      myResizeHandler(false);
    }
  } else if (!m_scrollMode) {
    if (t.width == 0 || t.height == 0) {
      // One recomposition with an open block size; a text that still has no size (an empty
      // one) goes on, so that it still completes.
      if (!m_openRecomposed) {
        // Set before composing, because the update event can lead straight back into this method,
        // which must not try again. Only loadText clears it.
        m_openRecomposed = true;
        const double inl = m_vertical ? c.height : c.width;
        const double open = inl > 0 ? inl : rt::CompositionArea::UNLIMITED;
        if (m_vertical) m_area->setCompositionSize(rt::CompositionArea::UNLIMITED, open);
        else m_area->setCompositionSize(open, rt::CompositionArea::UNLIMITED);
        // A true result ends this pass before boxes and completion, which are then left to the
        // following update.
        if (m_textFlow->compose()) return;
      }
    } else if (!m_vertical ? t.height > c.height : t.width > c.width) {
      // Grows in the block direction only, never shrinks.
      geom()->chgContentRect(m_vertical ? t.width : c.width, m_vertical ? c.height : t.height);
      changedGeomMatrix();
      myResizeHandler(false);
    }
  }
  // Boxes come after the fitting above, so they are placed against the final rectangle.
  placeBoxes();
  // Later layouts of the same text find the content already loaded and do not report it again.
  if (!contentLoaded()) contentLoadComplete();
  // Follows the completion because myResizeHandler sets the first scroll position only for loaded
  // content.
  if (m_scrollMode) myResizeHandler(false);
}

// Every "classBorder" span in flow order, then every "classUnderline" span: the box layer and
// the answer fields' numbering follow this order.
void VLTextBox::placeBoxes() {
  // Boxes are matched to spans by object identity, so a new layout of the same flow reuses them
  // and only spans without a box get a new one.
  std::vector<std::shared_ptr<VLBox>> existing = getVLBoxs();
  // The count runs on across both passes: with two bordered answer fields and one underlined one,
  // the underlined field gets 2.
  unsigned tab = 0;
  for (const char* cls : {VLStyle::CLASS_BORDER, VLStyle::CLASS_UNDERLINE}) {
    for (auto& e : m_textFlow->getElementsByStyleName(cls)) {
      auto span = std::dynamic_pointer_cast<rt::FlowLeafElement>(e);
      if (!span) continue;  // an inline group of that class gets no box
      std::shared_ptr<VLBox> box;
      for (auto& b : existing)
        if (b->span() == span) { box = b; break; }
      if (!box) box = newVLBox(span->typeName(), span);
      if (!box) continue;
      box->setBoxType(getBoxType());
      box->parentUpdateComplete();
      if (auto field = box->answerField()) {
        field->isAutoCorrect = true;
        field->setMyTabIndex(tab++);
        if (IAnswerPage* page = field->page()) page->addSAInput(field);
      }
    }
  }
}

void VLTextBox::clearText() {
  if (m_textFlow) {
    // The listener goes first, so that composing the emptied flow below cannot resize the element
    // or place boxes.
    m_textFlow->removeEventListener(rt::Event::UPDATE_COMPLETE, this, &VLTextBox::onFlowUpdated);
    m_textFlow->removeArea();
    m_textFlow->removeAllChildren();
    m_textFlow->compose();
    m_textFlow.reset();
  }
  m_area.reset();
  if (m_textSubBox) {
    // Goes from the last child down, so that a child leaving the layer does not shift those still
    // to be visited.
    for (int i = m_textSubBox->numChildren() - 1; i >= 0; --i) {
      auto child = m_textSubBox->getChildAt(i);
      if (auto box = std::dynamic_pointer_cast<VLBox>(child)) {
        // The field is taken off its page before its box is unloaded, while the box can still name
        // both.
        if (auto field = box->answerField(); field && field->page()) field->page()->removeSAInput(*field);
        box->unloadSub();
      } else if (auto sub = std::dynamic_pointer_cast<VLSubBaseElement>(child)) {
        sub->unloadSub();
      } else {
        child->removeFromParent();
      }
    }
  }
  // The layers are kept as objects for the next loadText, which attaches them again; only their
  // drawing, parent and clipping are dropped.
  for (auto* layer : {m_textBox.get(), m_textSubBox.get()}) {
    if (!layer) continue;
    layer->graphics().clear();
    layer->removeFromParent();
    layer->setScrollRect(nullptr);
  }
  listenStage(false);
  graphics().clear();
}

// --- resizing and scrolling -----------------------------------------------------------------

// Both layers always move together and only here, so where they lie is known without reading
// them: a large table's resize re-places thousands of text boxes at unchanged offsets.
void VLTextBox::placeTextLayers(double x, double y) {
  // The stored position starts as NaN, which equals nothing, so the first call always goes
  // through.
  if (x == m_textAt.x && y == m_textAt.y) return;
  m_textAt = {x, y};
  if (m_textBox) m_textBox->setPosition(x, y);
  if (m_textSubBox) m_textSubBox->setPosition(x, y);
}

rt::Point VLTextBox::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  rt::Point r = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  if (!m_textBox || !m_textSubBox) return r;
  const rt::Rectangle c = geom()->contentRect();
  if (m_scrollMode && m_scroller) {
    // The text's bounds start the scroller's content: vertical text composed without a width
    // limit lies left of its origin, so both layers move right by that much.
    const rt::Rectangle t = getTextRect();
    // Text whose bounds start at x = -300 moves the layers to x = 300, so its left edge meets the
    // start of the scrolled content.
    placeTextLayers(-t.x, -t.y);
    m_scroller->setPosition(c.x, c.y);
    m_scroller->resizedContentBnd(t.width, t.height);
    m_scroller->resizeMe(c.width, c.height);
    // The starting position is set once per loaded text; later resizes keep the place the reader
    // has scrolled to, as far as this method goes.
    if (!m_scrollerInitedByResize && stage() && contentLoaded()) {
      m_scrollerInitedByResize = true;
      initScroll();
    }
  } else {
    placeTextLayers(c.x, c.y);
  }
  return r;
}

// Short text starts where the text's vertical alignment puts it.
void VLTextBox::initScroll() {
  if (!m_scroller || !m_textFlow) return;
  const rt::Rectangle t = getTextRect(), c = geom()->contentRect();
  using VA = rt::VerticalAlign;
  const VA align = m_textFlow->computedFormat().verticalAlign.value_or(VA::Top);
  // Text that fills the view keeps an offset of 0. Horizontal text 60 high in a view of 100 gets v
  // = -20 for middle and -40 for bottom; vertical text 60 wide in 100 gets h = 20 for middle and
  // 40 for top.
  double h = 0, v = 0;
  if (m_vertical && t.width < c.width) {
    if (align == VA::Middle) h = (c.width - t.width) / 2;
    else if (align == VA::Top) h = c.width - t.width;  // vertical text's top is the right side
  } else if (!m_vertical && t.height < c.height) {
    if (align == VA::Middle) v = (t.height - c.height) / 2;
    else if (align == VA::Bottom) v = t.height - c.height;
  }
  m_scroller->scroll(h, v, false, true);
}

void VLTextBox::listenStage(bool on) {
  // The guard keeps a single registration however often loadText and clearText call this; a second
  // one would compose the text twice.
  if (on == m_stageListening) return;
  m_stageListening = on;
  if (on) m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, this, &VLTextBox::onAddedToStage);
  else removeEventListener(rt::Event::ADDED_TO_STAGE, this, &VLTextBox::onAddedToStage);
}

void VLTextBox::onAddedToStage(rt::Event&) { compose(); }

}  // namespace vela
