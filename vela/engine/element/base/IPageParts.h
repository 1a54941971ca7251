#pragma once
// The activity elements as their page drives them. Choices, answer inputs, line boxes,
// puzzle pieces and targets, the word bank, the question text, the activity clock and the
// answer sounds implement these and register with their page while they are set up; the page
// keeps no other knowledge of them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"

namespace vela {

class IActionPlayer;
class VLElement;

// A multiple-choice option.
class IPageChoice {
public:
  virtual ~IPageChoice() = default;
  virtual int choiceNumber() const = 0;
  // The other choices of its set, in display order.
  virtual std::vector<IPageChoice*> siblingChoices() const = 0;
  virtual void setSelected(bool selected) = 0;
  // Shows the correct choices, on itself and (withSiblings) on its siblings.
  virtual void viewCorrect(bool withSiblings) = 0;
  // The option as an element, for effects that move it about; none by default.
  virtual VLElement* choiceElement() { return nullptr; }
  // While false the option ignores taps.
  virtual void setInputEnable(bool /*enabled*/) {}
};

// A short-answer input field.
class IPageInput {
public:
  virtual ~IPageInput() = default;
  virtual std::string inputText() const = 0;
  virtual std::string correctText() const = 0;
  virtual int myTabIndex() const = 0;
  virtual void clearText() = 0;
  // Puts a kept text back after a retry.
  virtual void initText(const std::string& text) = 0;
  // Puts a stored answer in.
  virtual void inputAnswer(const std::string& text) = 0;
  // Shows the correct text where the entry does not match.
  virtual void viewCorrect() = 0;
  virtual void viewOrHideHint(bool show) = 0;
  virtual void setFocus(bool on, bool exclusive) = 0;
  virtual bool hasFocus() const = 0;
  virtual bool onDisplay() const = 0;
  virtual void unloadInput() = 0;
};

// A line-matching box.
class IPageLineBox {
public:
  virtual ~IPageLineBox() = default;
  // The boxes of every group, group 1 first, each group by position (asked of the first box);
  // a position that no box holds is null.
  virtual std::vector<std::vector<IPageLineBox*>> lineGroups() const = 0;
  virtual void resetMe() = 0;
  virtual void viewCorrect(bool fire) = 0;
  // Links the box to a box of the next group; none unlinks it.
  virtual void inputAnswer(IPageLineBox* target) = 0;
};

// A puzzle target.
class IPagePuzzleTarget {
public:
  virtual ~IPagePuzzleTarget() = default;
  // Every target of the page, in group cid order (asked of the first target).
  virtual std::vector<IPagePuzzleTarget*> allTargets() const = 0;
  virtual void resetMe() = 0;
};

// A puzzle piece.
class IPagePuzzlePiece {
public:
  virtual ~IPagePuzzlePiece() = default;
  // Every piece of the page, in group cid order (asked of the first piece).
  virtual std::vector<IPagePuzzlePiece*> allPieces() const = 0;
  virtual void resetMe() = 0;
  virtual void viewCorrect(bool fire) = 0;
  // Puts the piece on a target; none takes it off.
  virtual void inputAnswer(IPagePuzzleTarget* target) = 0;
};

// The word bank.
class IPageWordBank {
public:
  virtual ~IPageWordBank() = default;
  virtual void resetBank() = 0;
  virtual void viewCorrect(bool fire) = 0;
  virtual void inputAnswer(const Json& entries) = 0;
};

// The question text of a find-the-word page.
class IPageQuestionText {
public:
  virtual ~IPageQuestionText() = default;
  virtual void viewCorrect(bool fire) = 0;
  virtual void resetText() = 0;
  // Plays in chunks (its slashes mark them).
  virtual bool isBreakPlay() const { return false; }
};

// The activity clock.
class IPageTimer {
public:
  virtual ~IPageTimer() = default;
  // Shows the clock's reset face.
  virtual void goto_reset() = 0;
  // Stops the counting without resetting it.
  virtual void pauseTimer() {}
};

// An audio element that can serve as an answer sound.
class IPageSound {
public:
  virtual ~IPageSound() = default;
  virtual void playFrom(double ms) = 0;
};

// The editing switch of a portfolio page: sends "toggle_on" or "toggle_off" on itself when
// its state changes.
class IPageToggle {
public:
  virtual ~IPageToggle() = default;
  virtual bool isToggleOn() const = 0;
  virtual void setToggle(bool on) = 0;
};

// A free text field of a portfolio page.
class IPageEditable {
public:
  virtual ~IPageEditable() = default;
  virtual bool isEditable() const = 0;
  virtual void setEditable(bool editable) = 0;
};

// A popup page linked to a script line: the embedded page's activity index, the unic of its
// input record and whether it joins the common script.
struct SyncLink {
  std::int32_t idx = -1;
  std::string unic;
  bool useCommon = false;
};

// One line of a synchronised script.
class IPageSyncLine {
public:
  virtual ~IPageSyncLine() = default;
  virtual int idx() const = 0;
  virtual std::string src() const = 0;
  // For the current language; empty when none.
  virtual std::string translation() const = 0;
  virtual std::string pronounce() const = 0;
  virtual std::string sound() const = 0;
  virtual std::string option_div() const = 0;
  virtual std::string option_1() const = 0;
  virtual std::string option_2() const = 0;
  // The popups the line links, in order (none by default).
  virtual std::vector<SyncLink> linkedActivities() const { return {}; }
  // The position of the next link to look at; moved on by every look.
  virtual int activity_idx() const { return 0; }
  virtual void setActivity_idx(int) {}
  // The line's end time in milliseconds (negative: unknown).
  virtual double endTime() const { return -1; }
};

// The script panel whose line drives a popup page.
class IPageSyncPanel {
public:
  virtual ~IPageSyncPanel() = default;
  virtual void setCommonUse(bool on) = 0;
  virtual void setIndex(int index) = 0;
  // The line's position among the panel's lines (-1: not one of them).
  virtual int lineIndex(const IPageSyncLine*) const { return -1; }
};

// The media element of a multimedia page, as its slot goes on after a popup closes.
class IPageMultimedia {
public:
  virtual ~IPageMultimedia() = default;
  virtual IPageSyncPanel* syncPanel() const { return nullptr; }
  virtual bool hasPlayer() const { return false; }
  // The end of the player's range in milliseconds.
  virtual double playerEndTime() const { return 0; }
  // Back to the playing state without resuming playback.
  virtual void setStatePlay() {}
};

// The record element of a speaking page: its speech-evaluation result for the shell.
class IPageRecordResult {
public:
  virtual ~IPageRecordResult() = default;
  virtual std::optional<Json> getResultObject() const { return std::nullopt; }
};

// The question audio of a popup page: plays a script line's sound, or the line's time
// segment of a player; none of both leaves common mode.
class IPageQuestionAudio {
public:
  virtual ~IPageQuestionAudio() = default;
  virtual void setCommonSyncObj(IPageSyncLine* line, std::shared_ptr<IActionPlayer> player,
                                const std::string& sound) = 0;
};

// The speaking element of a recording page.
class IPageRecorder {
public:
  virtual ~IPageRecorder() = default;
  virtual void setSentenceData(const std::string& sentence) = 0;
  virtual void setDisplayInfo(const Json& info) = 0;
  // Saves the page's recording (the save button's tap).
  virtual void save() {}
};

// A media element whose player can be the page's time source.
class IPagePlayElement {
public:
  virtual ~IPagePlayElement() = default;
  virtual std::shared_ptr<IActionPlayer> actionPlayer() const = 0;
};

}  // namespace vela
