/*
 * Places, draws and recycles the box over a boxed span. getInstance takes a pooled box or makes
 * one, and _init clears what an earlier user left before it binds the new span. Once the base
 * class finds the span's line laid out, it calls _setLocation, which positions the box and draws
 * it at the span's size. showText lays a small text flow inside the box, gotoOrg takes it away,
 * and unloadSub returns a plain box to the pool.
 */
#include "vela/engine/tfl/VLBox.h"

#include <algorithm>
#include <cmath>

#include "vela/common/util/StrUtil.h"

namespace vela {

std::vector<std::shared_ptr<VLBox>>& VLBox::pool() {
  static std::vector<std::shared_ptr<VLBox>> p;
  return p;
}

VLBox::~VLBox() = default;

std::shared_ptr<VLBox> VLBox::getInstance(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span,
                                          const VLStylePtr& style,
                                          const std::shared_ptr<rt::DisplayObjectContainer>& layer) {
  std::shared_ptr<VLBox> box;
  auto& p = pool();
  if (!p.empty()) {
    box = p.back();
    p.pop_back();
  } else {
    box = std::make_shared<VLBox>(Marker{});
  }
  box->_init(text, span, style, layer);
  return box;
}

void VLBox::_init(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span, const VLStylePtr& style,
                  const std::shared_ptr<rt::DisplayObjectContainer>& layer) {
  // setup must run before setStyle, which reads the new span's writing direction. The box type
  // ends up empty, so a caller sets it after getInstance.
  gotoOrg();
  setup(span, layer);
  m_text = text;
  m_width = m_height = 0;  // nothing drawn for this span yet, and no look of an earlier user
  m_boxType.clear();
  setStyle(style);
}

void VLBox::setStyle(const VLStylePtr& style) {
  // Works on a clone, so filling in width and direction leaves the caller's style as it was; a
  // null style becomes an empty one.
  m_style = style ? style->clone() : std::make_shared<VLStyle>();
  auto bw = m_style->getStyle(VLStyle::ST_borderWidth);
  if (!bw || !StrUtil::isNumber(*bw))
    m_style->setStyle(VLStyle::ST_borderWidth, m_style->getStyle(VLStyle::ST_fontWeight).value_or("") == "bold" ? "2" : "1");
  bool vertical = span() && span()->computedFormat().blockProgression == rt::BlockProgression::RL;
  m_style->setStyle(VLStyle::ST_writingMode, vertical ? "rl" : "tb");
}

void VLBox::unloadSub() {
  gotoOrg();
  VLSubBaseElement::unloadSub();
  if (toString() != "VLBox") return;  // subclasses pool themselves
  auto& p = pool();
  auto self = std::static_pointer_cast<VLBox>(shared());
  relatedObj.reset();
  // A second unloadSub does not add the box again; a double entry would hand one box to two spans.
  if (std::find(p.begin(), p.end(), self) == p.end()) p.push_back(self);
}

std::optional<rt::Rectangle> VLBox::getGlobalRect() const {
  if (!stage()) return std::nullopt;
  rt::Point a = localToGlobal({0, 0});
  rt::Point b = localToGlobal({m_width, m_height});
  // Minimum and absolute difference keep the size positive under a mirrored ancestor: corners at x
  // 100 and 60 give x 60, width 40.
  return rt::Rectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

rt::Rectangle VLBox::_setLocation(rt::TextFlow& flow, rt::TextLine& line, int spanStart) {
  rt::Rectangle r = VLSubBaseElement::_setLocation(flow, line, spanStart);
  setPosition(r.x, r.y);
  _draw(r);
  // The rectangle is in the layer's coordinates, so the position is right only while the box is
  // the layer's child.
  if (auto layer = layerPtr(); layer && parent() != layer.get()) layer->addChild(shared());
  return r;
}

void VLBox::_draw(const rt::Rectangle& r) {
  m_width = r.width;
  m_height = r.height;
  draw(graphics(), 0, 0, m_width, m_height, *m_style, m_boxType);
}

void VLBox::showText(const std::string& text) {
  if (!span() || !span()->getTextFlow()) return;
  if (m_flow_show) m_flow_show->removeAllChildren();
  if (!m_box_show) m_box_show = rt::make<rt::Sprite>();
  addChild(m_box_show);
  if (!m_flow_show) m_flow_show = rt::makeElement<rt::TextFlow>();
  rt::TextFormat ff = span()->getTextFlow()->computedFormat();
  ff.textIndent = 0;
  ff.setPadding(0);
  ff.setMargins(0);
  m_flow_show->setFormat(ff);
  rt::TextFormat sf = span()->computedFormat();
  sf.textAlpha = 1;
  auto p = rt::makeElement<rt::ParagraphElement>();
  auto s = rt::makeElement<rt::SpanElement>(text);
  s->setFormat(sf);
  p->addChild(s);
  m_flow_show->addChild(p);
  if (!m_area_show) {
    m_area_show = std::make_shared<rt::CompositionArea>(m_box_show, rt::CompositionArea::UNLIMITED,
                                                        rt::CompositionArea::UNLIMITED);
    m_flow_show->setArea(m_area_show);
  }
  if (!m_showListening) {
    m_showKey = m_flow_show->addEventListener(rt::Event::UPDATE_COMPLETE, [this](rt::Event&) { centreReplacement(); });
    m_showListening = true;
  }
  // Resets the offset first, since centreReplacement moves the text only when it is narrower than
  // the box.
  m_box_show->setX(0);
  m_flow_show->compose();
}

void VLBox::centreReplacement() {
  if (!m_box_show || !m_area_show || !m_box_show->stage() || m_area_show->lines().empty()) return;
  double w = m_area_show->contentBounds().width;
  // A box 100 wide with text 60 wide puts the text at 20.
  if (m_width > w) m_box_show->setX((m_width - w) / 2);
}

void VLBox::gotoOrg() {
  if (m_box_show) {
    m_box_show->removeFromParent();
    m_box_show->graphics().clear();
  }
  if (m_flow_show) {
    // The sprite and the flow are kept for reuse, but the area and the listener go; clearing the
    // flag lets showText register a new one.
    m_showKey.disconnect();
    m_showListening = false;
    m_flow_show->removeAllChildren();
    m_flow_show->removeArea();
    m_area_show.reset();
  }
}

}  // namespace vela
