#pragma once
// VLPuzzleTgt ("zeto:puzzletgt"): a drop area of the object puzzle, a background box that
// keeps the pieces lying on it in the order they came and stacks above itself the
// correct-answer snapshots of misplaced pieces. VLPuzzleTgtClip ("zeto:puzzletgtclip"): a
// plain container grouping targets; the targets of sibling clips form one set.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rt/display/Bitmap.h"
#include "vela/engine/element/VLSimpleBoxes.h"
#include "vela/engine/element/base/IPageParts.h"

namespace vela {

class VLPuzzleSrc;

class VLPuzzleTgt : public VLPooled<VLPuzzleTgt, VLBGBox>, public IPagePuzzleTarget {
public:
  static constexpr const char* TAG = "zeto:puzzletgt";
  // The gap between a target and the snapshot above it, and between stacked snapshots.
  static constexpr double CORRECT_GAP = 5;

  VLPuzzleTgt();
  ~VLPuzzleTgt() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  void initElement() override;

  std::int32_t group_cid() const { return m_group_cid; }
  // The target set this target belongs to, by number: the targets of every sibling clip when
  // it lies in a clip, else the targets beside it.
  static std::vector<VLPuzzleTgt*> getAllTgt(const VLPuzzleTgt& target);
  const std::vector<VLPuzzleSrc*>& sources() const;
  bool isHaveSrc() const { return m_sources && !m_sources->empty(); }
  void addSource(VLPuzzleSrc* piece);
  void removeSource(VLPuzzleSrc* piece);
  // Puts a snapshot on top, centred, its bottom 5 px above the last snapshot (or the target).
  void addCorrect(const std::shared_ptr<rt::Bitmap>& snapshot);

  // --- as the page sees it
  std::vector<IPagePuzzleTarget*> allTargets() const override;
  void resetMe() override { initElement(); }

protected:
  void unload() override;

private:
  std::int32_t m_group_cid = 0;
  std::unique_ptr<std::vector<VLPuzzleSrc*>> m_sources;
};

class VLPuzzleTgtClip : public VLPooled<VLPuzzleTgtClip, VLContainer> {
public:
  static constexpr const char* TAG = "zeto:puzzletgtclip";
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  std::int32_t group_cid() const { return m_group_cid; }

private:
  std::int32_t m_group_cid = 0;
};

}  // namespace vela
