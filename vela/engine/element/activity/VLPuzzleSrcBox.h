#pragma once
// VLPuzzleSrcBox ("zeto:puzzlesrcbox"): the word bank of a word-puzzle page. It makes one
// word piece per word of the activity's "pz-src-data", lays them out in lines inside its box
// (with a gap, or spaced out at random inside wider slots), writes the question text when the
// page has none of its own, scores the blanks whenever a piece lands or leaves, restores a
// stored answer, resets, and shows the solution as correction labels or by moving the pieces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLActivityText;
class VLPage;
class VLPuzzleSrcText;

class VLPuzzleSrcBox : public VLPooled<VLPuzzleSrcBox, VLElement>, public IPageWordBank {
public:
  static constexpr const char* TAG = "zeto:puzzlesrcbox";
  // With no gap every piece gets a slot this many times its own width.
  static constexpr double POS_RATIO = 1.5;

  struct MyLineInfo {
    std::size_t idx = 0;     // the line's first piece
    std::size_t length = 0;  // pieces on the line
    double width = 0;        // slots plus gaps
    double height = 0;       // the tallest piece
  };

  VLPuzzleSrcBox();
  ~VLPuzzleSrcBox() override;

  // --- element contract
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void setFillters(const std::vector<rt::BitmapFilter>& filters) override;
  void changedGeomMatrix() override;
  void initElement() override;
  void viewCorrect(bool flag) override;

  // --- own operations
  // Restores a stored answer: entry k is the number of the piece for blank k + 1.
  void inputAnswerList(const Json& entries);
  // Builds the answer from the blanks and reports it (final on arrival, provisional at a start).
  void puzzleDragEnd(bool isFinal);
  const std::vector<std::shared_ptr<VLPuzzleSrcText>>& puzzles() const { return m_puzzles; }
  std::uint32_t gap() const { return m_gap_of_puzzle; }
  // "correct-answer" as read at the last load (a new one comes with a reload).
  const Json& corrects() const { return m_corrects; }
  VLPage* page() const;
  VLActivityText* questionText() const;

  // --- as the page sees it
  void resetBank() override { initElement(); }
  void inputAnswer(const Json& entries) override { inputAnswerList(entries); }

protected:
  void unload() override;
  void myDrawBG() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  void returnPieces();
  void layout();
  void waitForStage(bool on);
  double random() const;

  std::vector<std::shared_ptr<VLPuzzleSrcText>> m_puzzles;
  rt::Rectangle m_preBnd;
  std::size_t m_preNum = 0;
  std::uint32_t m_gap_of_puzzle = 0;
  Json m_corrects = Json::array();
  rt::Connection m_stageKey;
  // Counts the bank's uses: a delayed layout of an earlier use does nothing.
  std::uint64_t m_use = 0;
};

}  // namespace vela
