/*
 * Lends answer boxes to blanks and takes them back. getInstance reuses the box released last or
 * makes one, and bind then ties it to the span and gives it a newly obtained field. While bound,
 * _draw passes the box's size on to the field, and unloadSub drops the field and returns the box
 * to the pool.
 */
#include "vela/engine/element/activity/VLSABox.h"

#include <algorithm>

#include "vela/engine/element/VLTextBox.h"

namespace vela {

std::vector<std::shared_ptr<VLSABox>>& VLSABox::pool() {
  static std::vector<std::shared_ptr<VLSABox>> p;
  return p;
}

VLSABox::~VLSABox() = default;

std::shared_ptr<VLSABox> VLSABox::getInstance(VLTextBox& questionText, const std::string& blankText,
                                              const std::shared_ptr<rt::FlowLeafElement>& span,
                                              const VLStylePtr& style,
                                              const std::shared_ptr<rt::DisplayObjectContainer>& layer) {
  std::shared_ptr<VLSABox> box;
  auto& p = pool();
  if (!p.empty()) {
    box = p.back();
    p.pop_back();
  } else {
    box = std::make_shared<VLSABox>(Marker{});
  }
  box->bind(questionText, blankText, span, style, layer);
  return box;
}

void VLSABox::bind(VLTextBox& questionText, const std::string& blankText,
                   const std::shared_ptr<rt::FlowLeafElement>& span, const VLStylePtr& style,
                   const std::shared_ptr<rt::DisplayObjectContainer>& layer) {
  // The base is set up before the field, whose setup below reads the box's own style().
  _init(blankText, span, style, layer);
  m_input = VLInput::forPage(questionText.ownerPage(), true, &questionText);
  m_input->setup(blankText, this->style(), std::nullopt, 0);
  addChild(m_input);
}

void VLSABox::_draw(const rt::Rectangle& r) {
  setBoxSize(r.width, r.height);
  graphics().clear();  // the field draws the outline or underline
  if (m_input) m_input->draw(r.width, r.height);
}

void VLSABox::unloadSub() {
  auto self = std::static_pointer_cast<VLSABox>(shared());  // held while it leaves its layer
  if (m_input) {
    m_input->unload();
    m_input->removeFromParent();
    m_input.reset();
  }
  VLBox::unloadSub();
  removeFromParent();
  auto& p = pool();
  relatedObj.reset();
  // A box already listed is not added again; otherwise a repeated unload would let two blanks
  // receive the same box.
  if (std::find(p.begin(), p.end(), self) == p.end()) p.push_back(self);
}

}  // namespace vela
