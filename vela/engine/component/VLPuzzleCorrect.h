#pragma once
// VLPuzzleCorrect: the label that shows an expected word beside a blank of the question text
// when a word puzzle shows its solution: a copy of the word's text flow, recoloured, without
// line-through, indent, paddings or margins, composed at its natural size once on the stage
// and placed above, below, left or right of the blank, touching it. Labels are pooled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/display/Sprite.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "vela/engine/element/base/IActivityObject.h"

namespace vela {

class VLPuzzleCorrect final : public rt::Sprite {
  struct Marker {};

public:
  static constexpr const char* POS_TOP = "top";
  static constexpr const char* POS_BOTTOM = "bottom";
  static constexpr const char* POS_LEFT = "left";
  static constexpr const char* POS_RIGHT = "right";
  // Labels made at once when the pool is empty.
  static constexpr int POOL_GROWTH = 10;

  explicit VLPuzzleCorrect(Marker) {}
  ~VLPuzzleCorrect() override;

  // A label from the pool for the flow (the label owns it until cleared), beside the blank,
  // in colour (0xRRGGBB), at position ("top", "bottom", "left", "right"; others: "top").
  static std::shared_ptr<VLPuzzleCorrect> getInstance(const rt::TextFlowPtr& flow,
                                                      const std::shared_ptr<IActivityObject>& blank,
                                                      std::uint32_t color, const std::string& position);
  // Clears the label and puts it back (nothing before the pool exists).
  static void returnInstance(const std::shared_ptr<VLPuzzleCorrect>& label);
  static std::size_t poolSize();
  static std::size_t madeCount() { return ms_made; }

  const rt::TextFlowPtr& flow() const { return m_flow; }
  const std::string& position() const { return m_pos; }

private:
  static std::vector<std::shared_ptr<VLPuzzleCorrect>>*& pool();
  void _init(const rt::TextFlowPtr& flow, const std::shared_ptr<IActivityObject>& blank, std::uint32_t color,
             const std::string& position);
  void _addedToStage();
  void _flowUpdated();
  void _clear();

  static inline std::size_t ms_made = 0;
  rt::TextFlowPtr m_flow;
  std::weak_ptr<IActivityObject> m_dpbox;
  std::string m_pos;
  std::shared_ptr<rt::Sprite> m_text;
  std::shared_ptr<rt::CompositionArea> m_area;
  rt::Connection m_stageKey, m_flowKey;
};

}  // namespace vela
