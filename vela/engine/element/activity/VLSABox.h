#pragma once
// VLSABox: the short-answer box over one blank of a short-answer question text. It holds an
// answer field that draws the box's outline or underline and the typed text at the blank's
// size; the blank's text is the field's expected answer. Answer boxes pool themselves.
#include <memory>
#include <string>
#include <vector>

#include "vela/engine/tfl/VLBox.h"

namespace vela {

class VLTextBox;

class VLSABox final : public VLBox {
  struct Marker {};

public:
  explicit VLSABox(Marker) {}
  ~VLSABox() override;

  // A free box from the pool, or a new one: bound to the blank span of the question text,
  // added to the layer, with a field expecting blankText.
  static std::shared_ptr<VLSABox> getInstance(VLTextBox& questionText, const std::string& blankText,
                                              const std::shared_ptr<rt::FlowLeafElement>& span,
                                              const VLStylePtr& style,
                                              const std::shared_ptr<rt::DisplayObjectContainer>& layer);
  static std::size_t poolSize() { return pool().size(); }

  const std::shared_ptr<VLInput>& input() const { return m_input; }
  std::shared_ptr<VLInput> answerField() const override { return m_input; }
  void unloadSub() override;
  std::string toString() const override { return "VLSABox"; }

protected:
  void _draw(const rt::Rectangle& r) override;

private:
  static std::vector<std::shared_ptr<VLSABox>>& pool();
  void bind(VLTextBox& questionText, const std::string& blankText, const std::shared_ptr<rt::FlowLeafElement>& span,
            const VLStylePtr& style, const std::shared_ptr<rt::DisplayObjectContainer>& layer);

  std::shared_ptr<VLInput> m_input;
};

}  // namespace vela
