#pragma once
// VLPage: the element of "zeto:page", the root of one activity page. It owns the page's
// activity model (with a private key only the page holds, so only the page stores answers or
// closes input), the action manager of its whole element tree and its time source, the base
// and common URLs every element resolves its content through, the shortcuts the activity
// elements register, the answer sounds, and the answer flow: answers in, result actions,
// the delayed correct-answer display, the automatic reset, confirm, don't-know, time-out,
// retry and the restore of stored answers. Engine events go to the view box (VLPageHost).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/ActionSync.h"
#include "vela/common/action/TimePlayer.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLPage final : public VLPooled<VLPage, VLContainer>, public IActivityPage {
public:
  static constexpr const char* TAG = "zeto:page";
  static constexpr const char* ASSETS = "assets";
  // Result bands of a scored answer.
  static constexpr const char* BAND_TOP = "top";
  static constexpr const char* BAND_MIDDLE = "middle";
  static constexpr const char* BAND_BOTTOM = "bottom";
  // Frames before the delayed correct-answer display or reset first looks at the clock.
  static constexpr std::int32_t DELAY_FRAMES = 12;

  // Installs the class in the tag factory.
  static void registerTag();

  VLPage();
  ~VLPage() override;

  // --- element contract
  bool isPage() const override { return true; }
  ActionPageManager* actionPageManager() const override { return m_actionManager.get(); }
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  void setBaseBody(VLElement* body) override;
  void playElement(bool withMedia) override;
  // Redraws the background of a loaded page after a change of the engine's view ratio.
  void changedViewRatio();
  std::string absUrl(const std::string& url) const override { return getABSUrl(url); }

  // --- queries
  std::shared_ptr<VLActivity> activityModel() const override { return m_activity; }
  VLActivity* activity() const { return m_activity.get(); }
  ActionPageManager* actionManager() const { return m_actionManager.get(); }
  std::int32_t activity_idx() const { return m_activity ? m_activity->idx() : -1; }
  const std::vector<IPageInput*>* inputs_sa() const { return m_hasInputs ? &m_inputs_sa : nullptr; }
  bool isHaveCompleteAction() const { return m_isHaveCompleteAction; }
  bool isShowHint() const { return m_isShowHint; }
  bool dontPlayGuide() const { return m_dontPlayGuide; }
  bool userInputStarted() const { return m_userInputStarted; }
  const std::string& baseURL() const { return m_baseURL; }
  const std::string& commonURL() const { return m_commonURL; }
  const ActionSync& actionSync() const { return m_actionSync; }
  std::shared_ptr<IActionPlayer> actionSyncPlayer() const;
  IPageInput* inputedWrong() const { return m_inputedWrong; }

  // The absolute form of a content URL; empty for what the engine may not load.
  std::string getABSUrl(const std::string& url) const;

  // --- shortcuts (registered by the activity elements while they are set up). A second
  // registration of a single-owner kind returns false and fails the page's set-up.
  void setMc_fst(IPageChoice* c);
  IPageChoice* mc_fst() const { return m_mc_fst; }
  void setMc_mov(std::shared_ptr<rt::DisplayObject> clip);
  const std::shared_ptr<rt::DisplayObject>& mc_mov() const { return m_mc_mov; }
  bool setPuzzlesrc_fst(IPagePuzzlePiece* p);
  IPagePuzzlePiece* puzzlesrc_fst() const { return m_puzzlesrc_fst; }
  bool setPuzzletgt_fst(IPagePuzzleTarget* t);
  IPagePuzzleTarget* puzzletgt_fst() const { return m_puzzletgt_fst; }
  bool setLine_fst(IPageLineBox* b);
  IPageLineBox* line_fst() const { return m_line_fst; }
  bool setQuestion_text(IPageQuestionText* t);
  IPageQuestionText* question_text() const { return m_question_text; }
  bool setPuzzle_box(IPageWordBank* b);
  IPageWordBank* puzzle_box() const { return m_puzzle_box; }
  bool setQuestion_audio(VLElement* a);
  VLElement* question_audio() const { return m_question_audio; }
  bool setQuestion_video(VLElement* v);
  VLElement* question_video() const { return m_question_video; }
  bool setTimer(IPageTimer* t);
  IPageTimer* timer() const { return m_timer; }
  // The confirm button (the one with id "activity_save_btn" does not count).
  bool setConfirmbtn(VLElement* b);
  bool setExplanation(VLElement* e);
  VLElement* explanation() const { return m_explanation.get(); }
  void setLast_focused_mc(IPageChoice* c) { m_last_focused_mc = c; }
  IPageChoice* last_focused_mc() const { return m_last_focused_mc; }
  void addSAInput(IPageInput* input);
  void removeSAInput(IPageInput* input);

  // --- sounds
  void initCorrectSound();
  void initWrongSound();
  void startCorrectSound();
  void startWrongSound();

  // --- layers
  rt::Sprite* tempBox() const { return m_tempBox.get(); }
  void addTemp(const std::shared_ptr<rt::DisplayObject>& d);
  // Puts a drawn line into the content layer just above the topmost line box (at the
  // bottom without one).
  void addLineDraw(const std::shared_ptr<rt::DisplayObject>& line);
  void toggleExplanation();
  bool isViewExplanation() const;

  // --- common synchronised script
  // Hands the page one script line (none ends common use) from a panel (none: a popup
  // button) and the media element that plays it. Returns true.
  bool setCommonSyncObj(IPageSyncLine* line, IPageSyncPanel* panel, VLElement* media);
  void initCommon(bool clearIndex);
  IPageSyncPanel* commonBox() const { return m_commonBox; }

  // --- portfolio pages
  // Makes the subject and text fields editable or read-only and sets the editing switch;
  // answers whether the fields were editable before.
  bool setPortFolioEditable(bool editable);
  VLElement* edit_btn() const { return m_edit_btn; }
  VLElement* print_btn() const { return m_print_btn; }

  // --- answer flow
  void userInputs(const std::string& text, bool isCorrect, bool isAll, double point = -1, bool withActions = true,
                  const std::string& band = "");
  void setUserInputsBeforeConfirm(const std::string& text, bool isCorrect);
  void setAnswerSA(bool isAll, bool withActions, bool isFinal);
  void setInputStarted(bool forced = false);
  void clickConfirm();
  void clickUnknown();
  void timeOut();
  void retry();
  void resetQuiz();
  void viewCorrectAnswer(bool show = true, bool fire = true);
  void inputAnswer(const Json& record, bool asAnswer);
  void doUserInput();

private:
  // How a stored answer of one activity type is shown and judged (inputAnswer).
  struct AnswerKind {
    const char* type;
    void (VLPage::*show)(const std::string& text, const Json& entries);
    bool (VLPage::*judge)(const std::string& text, const Json& entries) const;
  };
  static const std::vector<AnswerKind>& answerKinds();
  bool matchesCorrectText(const std::string& text, const Json& entries) const;
  void showChoiceAnswer(const std::string& text, const Json& entries);
  void showShortAnswers(const std::string& text, const Json& entries);
  bool judgeShortAnswers(const std::string& text, const Json& entries) const;
  void showPuzzleAnswer(const std::string& text, const Json& entries);
  void showLineAnswer(const std::string& text, const Json& entries);
  struct Built {
    std::string text;
    bool correct;
  };
  void clearPageState();
  void hookPortfolio();
  void unhookPortfolio();
  void releaseNumberClip();
  bool hasConfirm() const { return m_confirmbtn != nullptr; }
  std::string typeCode() const { return m_activity ? m_activity->typeCode() : ""; }
  std::string textValue(const char* key) const;
  bool flagY(const char* key) const { return textValue(key) == "y"; }
  void receive(const std::string& text, bool isCorrect, bool isAll, double point, bool withActions,
               const std::string& band, bool isFinal);
  void resultActions(bool isAll, bool isCorrect, const std::string& band);
  // Runs step once the page is still the same use (same key, no reset since) and at least
  // waitMs have passed since startMs: first after DELAY_FRAMES frames, then frame by frame.
  void scheduleAfter(std::int32_t startMs, std::int32_t waitMs, void (VLPage::*step)());
  void delayedViewCorrect() { viewCorrectAnswer(true, true); }
  Action* actionOf(const Json& unic) const;
  void closeInput();
  void timerReset();
  void blurInputs();
  void send(const char* type);
  Built buildSA() const;
  bool matchesSA(IPageInput* in) const;
  void unselectChoices();
  void forEachLineBox(void (*fn)(IPageLineBox*));
  std::vector<VLElement*> soundsOf(const char* key);
  void playOne(const std::vector<std::weak_ptr<rt::DisplayObject>>& list);
  static bool blank(const std::string& s);

  ActionSync m_actionSync;
  std::unique_ptr<ActionPageManager> m_actionManager;
  std::shared_ptr<TimePlayer> m_timePlayer;
  std::shared_ptr<VLActivity> m_activity;
  std::string m_baseURL, m_commonURL;
  bool m_hasInputs = false;
  std::vector<IPageInput*> m_inputs_sa;
  IPageChoice* m_mc_fst = nullptr;
  std::shared_ptr<rt::DisplayObject> m_mc_mov;
  IPagePuzzlePiece* m_puzzlesrc_fst = nullptr;
  IPagePuzzleTarget* m_puzzletgt_fst = nullptr;
  IPageLineBox* m_line_fst = nullptr;
  IPageQuestionText* m_question_text = nullptr;
  IPageWordBank* m_puzzle_box = nullptr;
  IPageTimer* m_timer = nullptr;
  VLElement* m_question_audio = nullptr;
  VLElement* m_question_video = nullptr;
  VLElement* m_confirmbtn = nullptr;
  std::shared_ptr<VLElement> m_explanation;
  IPageSyncPanel* m_commonBox = nullptr;
  VLElement* m_edit_btn = nullptr;
  VLElement* m_print_btn = nullptr;
  std::shared_ptr<rt::Sprite> m_tempBox;
  std::string m_private_key;
  bool m_userInputStarted = false;
  IPageChoice* m_last_focused_mc = nullptr;
  bool m_isShowHint = false;
  bool m_dontPlayGuide = false;
  bool m_isHaveCompleteAction = false;
  IPageInput* m_inputedWrong = nullptr;
  bool m_isInputAnswered = false;
  // The answer sounds: none until built; held weakly (the children own them).
  std::unique_ptr<std::vector<std::weak_ptr<rt::DisplayObject>>> m_correct_sound, m_wrong_sound;
  // Counts page resets and releases: a delayed step of an earlier use finds it changed.
  std::uint64_t m_resetCount = 0;
  bool m_shortcutError = false;
};

}  // namespace vela
