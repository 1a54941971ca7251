#pragma once
// VLStory ("zeto:story"): a story card, one of a set of sibling cards that the learner puts in
// order. Dragging a card (after the pointer has moved more than 10 px) and dropping it on
// another swaps the two: each glides to the other's place, turning along the shorter arc. The
// answer lists, place by place, the number of the card lying there; a drop makes a provisional
// report and the dragged card's arrival the final one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLActivity;
class VLPage;

class VLStory final : public VLPooled<VLStory, VLContainer> {
public:
  static constexpr const char* TAG = "zeto:story";
  // How far (px, along x or y) the pointer moves before a press becomes a drag.
  static constexpr double DRAG_START = 10;
  // The share of either card that the overlap must cover for a drop to swap them.
  static constexpr double DROP_SHARE = 0.6;

  // A card's pose: the top-left of its bounds in its parent's content and its rotation.
  struct PosInfo {
    double x = 0, y = 0;
    std::int32_t r = 0;
  };

  VLStory();
  ~VLStory() override;

  // Every story card under the card's owner, by card number.
  static std::vector<VLStory*> getAllStroy(const VLStory& card);
  // The rotation halfway from one angle to another along the shorter arc, in 0..359.
  static std::int32_t halfwayRotation(std::int32_t from, std::int32_t to);

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;

  std::int32_t mcNum() const { return m_mc_num; }
  // The place the card lies in, and the one it moves to (-1: none).
  std::int32_t place() const { return m_mc_num_cur; }
  std::int32_t targetPlace() const { return m_mc_num_tgt; }
  bool isMoving() const { return m_mc_num_tgt >= 0; }
  bool isGliding() const { return m_glide.connected(); }
  PosInfo pose() const;

private:
  VLPage* page() const;
  VLActivity* activity() const;
  void setPose(const PosInfo& p);
  void onDown(rt::MouseEvent& e);
  void onPreMove(rt::MouseEvent& e);
  void onDragMove(rt::MouseEvent& e);
  void onRelease(rt::MouseEvent& e);
  void startDrag(rt::MouseEvent& e);
  void follow(const rt::MouseEvent& e);
  void stopWatching() { m_stageConns.clear(); }
  // Glides to a pose, reporting the answer at the arrival when asked.
  void glideTo(const PosInfo& target, bool report);
  void glideBack();
  void step();
  void arrive(bool withReport);
  // Cut short by leaving the stage: the card is put where it was going, no longer moving.
  void settle();
  void report(bool final);
  void trigger(const char* name);

  std::int32_t m_mc_num = 0;
  bool m_isUserInput = true;
  std::int32_t m_child_idx = -1;
  std::optional<PosInfo> m_pos_start;
  PosInfo m_pos_target;
  std::int32_t m_mc_num_cur = 0;
  std::int32_t m_mc_num_tgt = -1;
  PosInfo m_pos_init;
  rt::Point m_pos_down;
  rt::Connections m_stageConns;
  rt::Connection m_glide;
};

}  // namespace vela
