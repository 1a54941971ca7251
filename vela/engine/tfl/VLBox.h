#pragma once
// VLBox: the pooled box or underline over one boxed span of a composed text (or over an
// activity word of a script line), with an optional replacement text shown inside it. It
// reports its rectangle in stage coordinates for drops.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/text/CompositionArea.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/component/VLBoxLook.h"
#include "vela/engine/component/VLInput.h"
#include "vela/engine/element/base/IActivityObject.h"
#include "vela/engine/tfl/VLSubBaseElement.h"

namespace vela {

class VLBox : public VLSubBaseElement, public IActivityObject {
  struct Marker {};

public:
  // Only getInstance makes plain boxes (the marker cannot be made outside this class).
  explicit VLBox(Marker) {}
  ~VLBox() override;

  static void draw(rt::Graphics& g, double x, double y, double width, double height, const VLStyle& style,
                   const std::string& boxType, std::int64_t fillColor = -1, double fillAlpha = 1) {
    VLBoxLook::draw(g, x, y, width, height, style, boxType, fillColor, fillAlpha);
  }

  // A free box from the pool, or a new one, bound to the span and added to the layer.
  static std::shared_ptr<VLBox> getInstance(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span,
                                            const VLStylePtr& style,
                                            const std::shared_ptr<rt::DisplayObjectContainer>& layer);
  static std::size_t poolSize() { return pool().size(); }

  const std::string& text() const { return m_text; }
  const VLStylePtr& style() const { return m_style; }
  // A copy of style whose "border-width" is 1 (2 for bold text) unless it is a plain number,
  // and whose "writing-mode" is the span's writing direction.
  void setStyle(const VLStylePtr& style);
  const std::string& boxType() const { return m_boxType; }
  void setBoxType(std::string t) { m_boxType = std::move(t); }
  double boxWidth() const { return m_width; }
  double boxHeight() const { return m_height; }

  // What other parts lay on the box (a puzzle piece); the box never changes it.
  std::any relatedObj;

  void unloadSub() override;
  std::optional<rt::Rectangle> getGlobalRect() const override;

  // Shows text centred inside the box, in the boxed span's format at full alpha.
  void showText(const std::string& text);
  // Removes the replacement text.
  void gotoOrg();
  rt::DisplayObjectContainer* replacementLayer() const { return m_box_show.get(); }
  const rt::TextFlowPtr& replacementFlow() const { return m_flow_show; }

  virtual std::string toString() const { return "VLBox"; }
  // The answer field an answer box holds; none for a plain box.
  virtual std::shared_ptr<VLInput> answerField() const { return nullptr; }

protected:
  VLBox() = default;  // for subclasses, which pool themselves
  void _init(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span, const VLStylePtr& style,
             const std::shared_ptr<rt::DisplayObjectContainer>& layer);
  rt::Rectangle _setLocation(rt::TextFlow& flow, rt::TextLine& line, int spanStart) override;
  // Draws the look at the rectangle's size; the answer box draws its field instead.
  virtual void _draw(const rt::Rectangle& r);
  // The size of the drawn box (what getGlobalRect reports).
  void setBoxSize(double width, double height) {
    m_width = width;
    m_height = height;
  }

private:
  static std::vector<std::shared_ptr<VLBox>>& pool();
  void centreReplacement();

  std::string m_text;
  VLStylePtr m_style;
  std::string m_boxType;
  double m_width = 0, m_height = 0;
  rt::TextFlowPtr m_flow_show;
  std::shared_ptr<rt::Sprite> m_box_show;
  std::shared_ptr<rt::CompositionArea> m_area_show;
  rt::Connection m_showKey;
  bool m_showListening = false;
};

}  // namespace vela
