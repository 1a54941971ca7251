#pragma once
// VLPuzzleSrcText: one word piece of the word bank. The learner taps it (or drags it) into a
// blank of the page's question text: it picks its blank, refuses a wrong placement when the
// activity asks, pushes out a piece already there, glides to its place across the bank, the
// page's temporary layer and the question text, plays the page's sounds and has its bank
// score the blanks. It also goes straight into a blank on restore, straight home on reset,
// and into its right blank when the solution is shown. The bank makes and owns its pieces.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/Connection.h"
#include "vela/engine/element/activity/VLActivityText.h"

namespace vela {

class VLPuzzleSrcBox;

class VLPuzzleSrcText : public VLPooled<VLPuzzleSrcText, VLActivityText> {
public:
  static constexpr const char* TAG = "zeto:puzzlesrctext";
  enum State : std::int32_t { NONE = 0, DRAG = 1, TO_TGT = 2, TO_ORG = 3, ON_TGT = 4 };

  VLPuzzleSrcText();
  ~VLPuzzleSrcText() override;

  // A piece from the pool, its node built with the two sizes ("auto" or "Npx"), set up in the
  // owner container and bound to its bank, word and number (from 1); none when it cannot be
  // set up.
  static std::shared_ptr<VLPuzzleSrcText> getInstance(VLContainer* owner, VLPuzzleSrcBox* bank, const std::string& word,
                                                      std::uint32_t number, const std::string& width = "auto",
                                                      const std::string& height = "auto");

  // --- element contract
  void returnMe() override;
  void changedGeomMatrix() override;
  void initElement() override;
  void viewCorrect(bool flag) override;

  // --- own operations
  const std::string& text() const { return m_text; }
  std::uint32_t idx() const { return m_idx; }
  std::uint32_t drop_idx() const { return m_drop_idx; }
  State state() const { return m_state; }
  bool gliding() const { return m_pos_target.has_value(); }
  // Straight home into the bank: no glide, no sound, no report.
  void gotoOrigin();
  // Straight into blank k (from 0): no glide, no sound, no report.
  void inputAnswer(std::size_t k);
  // Strikes the word through (a wrong piece when the solution is shown); recomposes on change.
  void setLineThrough(bool on);
  bool lineThrough() const { return m_lineThrough; }
  // A new flow of the piece's word as it shows now (for a correction label to own).
  rt::TextFlowPtr copyTextFlow() { return getTextFlow(); }
  bool insideBank() const;
  // The piece that occupies a blank; none when it is empty.
  static VLPuzzleSrcText* occupantOf(const VLBox& blank);
  // Sends the piece home by a glide, with no report of its own (pushed out of its blank).
  void moveToOrigin();
  // Forgets its blank without moving (another piece takes the blank when the solution shows).
  void forgetBlank();

protected:
  void unload() override;
  void myDrawBG() override;
  rt::TextFlowPtr getTextFlow() override;

private:
  void _init(VLPuzzleSrcBox* bank, const std::string& word, std::uint32_t number);
  VLPage* pageOf() const;
  VLActivity* activity() const;
  bool canInput() const;
  std::vector<std::shared_ptr<VLBox>> blanks() const;
  VLActivityText* questionText() const;
  const Json& corrects() const;
  bool refused(std::size_t blank) const;
  bool belongsIn(std::size_t blank) const;
  void leaveForMove();
  void placeOver(const std::shared_ptr<VLBox>& blank);
  void aimHome();
  void cutShort();
  void settle();
  void backToBank();
  void occupy(std::size_t blank);
  void freeBlank();
  void showBG(bool show);
  void onDown(rt::Event& e);
  void onStageMove(rt::Event& e);
  void onRelease(rt::Event& e);
  void onTap(rt::Event& e);
  void listenStage(bool on);
  void startGlide();
  void stopGlide();
  void onFrame();
  void putInReceiver();
  void onRemovedFromStage();
  // Into the receiver (none: the page's temporary layer) at a point of its coordinates.
  void reparent(VLElement* receiver, const rt::Point& at);
  void dropPoints();

  VLPuzzleSrcBox* m_box = nullptr;
  std::string m_text;
  std::uint32_t m_idx = 0;
  State m_state = NONE;
  bool m_isUserInput = true;
  std::uint32_t m_drop_idx = 0;
  std::shared_ptr<VLBox> m_relatedBox, m_relatedBox_org;
  std::optional<rt::Point> m_pos_origin_box, m_pos_origin, m_pos_target, m_pos_target_end;
  std::weak_ptr<rt::DisplayObjectContainer> m_parent_target;
  bool m_lineThrough = false;
  bool m_reparenting = false;
  rt::Connection m_frameKey, m_moveKey, m_upKey, m_leaveKey, m_inputKey, m_removedKey;
};

}  // namespace vela
