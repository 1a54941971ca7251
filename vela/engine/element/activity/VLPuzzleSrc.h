#pragma once
// VLPuzzleSrc ("zeto:puzzlesrc"): a piece of the object puzzle, a container of ordinary
// content that the learner drags (or, in tap mode, taps) onto the puzzle's targets. It
// decides the drop by overlap, capacity and the activity's flags, glides into place frame by
// frame, fires its choice and unchoice actions, scores every pieces' places against the
// correct answer, reports provisionally at once and finally on arrival, and shows a recoloured
// snapshot of itself above its correct target when the solution is shown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/display/Bitmap.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLPage;
class VLPuzzleTgt;

class VLPuzzleSrc : public VLPooled<VLPuzzleSrc, VLContainer>, public IPagePuzzlePiece {
public:
  static constexpr const char* TAG = "zeto:puzzlesrc";
  enum State : std::int32_t { NONE = 0, DRAG = 1, TO_TGT = 2, TO_ORG = 3, ON_TGT = 4 };
  // The gap between pieces laid out in a row on a target (tap mode with duplicates).
  static constexpr double ROW_GAP = 3;
  // The largest side of a correct-answer snapshot, in pixels.
  static constexpr double MAX_SNAPSHOT_SIDE = 2048;
  // The group whose data items name the piece's text boxes (followed by the number).
  static constexpr const char* GROUP_PREFIX = "activity_puzzle_src_";

  VLPuzzleSrc();
  ~VLPuzzleSrc() override;

  // --- element contract
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  void viewCorrect(bool flag) override;

  // --- own operations
  std::int32_t group_cid() const { return m_group_cid; }
  static std::vector<VLPuzzleSrc*> getAllSrc(const VLPuzzleSrc& piece);
  // Puts a placement back at once: on the target (centred), or home when none.
  void inputAnswerTo(VLPuzzleTgt* target);
  State state() const { return m_state; }
  VLPuzzleTgt* target() const { return m_target; }
  bool gliding() const { return m_pos_target.has_value(); }
  const std::shared_ptr<rt::Bitmap>& correctBmp() const { return m_correct_bmp; }

  // --- as the page sees it
  std::vector<IPagePuzzlePiece*> allPieces() const override;
  void resetMe() override { initElement(); }
  void inputAnswer(IPagePuzzleTarget* target) override;

protected:
  void unload() override;

private:
  VLPage* page() const;
  VLActivity* activity() const;
  bool canInput() const;
  std::vector<VLPuzzleTgt*> targetSet() const;
  const std::vector<std::int32_t>& correctAnswer() const { return m_corrects; }
  // The pieces of the puzzle, in number order (asked of any piece).
  const std::vector<VLPuzzleSrc*>& pieceSet() const;
  std::int32_t correctEntry(std::int32_t pieceNumber) const;
  rt::Point leftTop() const;
  void moveTo(const rt::Point& p);
  void onDown(rt::Event& e);
  void onStageMove(rt::Event& e);
  void onRelease(rt::Event& e);
  void onTap(rt::Event& e);
  void onFrame();
  void listenStage(bool on);
  void startGlide(const rt::Point& dest);
  void stopGlide();
  void goHomeCutShort();
  void takeHome();
  void raise();
  void restoreIndex();
  void leaveTarget();
  void showBG(bool show);
  void fire(bool choice);
  void trigger(const char* name);
  void sendHome(bool report);
  void layoutRow(VLPuzzleTgt* t, VLPuzzleSrc* extra, rt::Point* extraDest);
  void report(bool isFinal);
  void removeSnapshot();
  rt::Point stageToParent(const rt::Point& stagePt) const;
  void onRemovedFromStage();

  std::int32_t m_group_cid = 0;
  bool m_canDuplicate = false;
  // "correct-answer" as read when the piece loaded (it does not change while a page plays),
  // each entry as a number (-1 for one that is not a number).
  std::vector<std::int32_t> m_corrects;
  // The puzzle's pieces by number, gathered at the first report after a load.
  mutable std::vector<VLPuzzleSrc*> m_set;
  std::shared_ptr<rt::Bitmap> m_correct_bmp;
  State m_state = NONE;
  bool m_isUserInput = true;
  rt::Point m_pos_init;
  int m_child_idx = -1;
  // The sibling just below the piece when it was raised: the piece goes back above it, so that
  // pieces raised and put back in another order stay above what lay below them (their targets).
  std::weak_ptr<rt::DisplayObject> m_child_below;
  VLPuzzleTgt* m_target = nullptr;
  VLPuzzleTgt* m_target_org = nullptr;
  std::optional<rt::Point> m_pos_origin;
  std::optional<rt::Point> m_pos_target;
  rt::Connection m_frameKey, m_moveKey, m_upKey, m_leaveKey, m_inputKey, m_removedKey;
  std::weak_ptr<rt::DisplayObject> m_stage;
};

}  // namespace vela
