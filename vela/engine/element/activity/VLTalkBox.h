#pragma once
// VLTalkBox ("zeto:talkbox"): the dialogue element of a talk, role-play or free-talk page. It
// shows the dialogue as a vertical list of balloon lines (VLTalkScript) in a touch scroller,
// plays them one after another with a pause between them, hands each of the learner's lines to
// the page's speaking element as the sentence to say, keeps the learner's recording and score on
// the line, lets the learner switch roles with the page's role toggles, and at the end reports
// the average score of all lines to the page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Runtime.h"
#include "vela/codexinterface/IRecorder.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/element/activity/ITalkScriptBox.h"
#include "vela/engine/element/activity/VLTalkConfig.h"
#include "vela/engine/element/activity/VLTalkScript.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace vela {

class VLButton;
class VLPage;
class VLRecord;
class VLScroller;
class VLToggleButton;

class VLTalkBox final : public VLPooled<VLTalkBox, VLElement>, public ITalkScriptBox {
public:
  static constexpr const char* TAG = "zeto:talkbox";
  // View types: lines appear as they are first played, or all from the start.
  static constexpr std::uint32_t VIEW_ACUM = 0;
  static constexpr std::uint32_t VIEW_NORMAL = 1;
  static constexpr std::uint32_t DEFAULT_WAIT = 500;
  // After a learner's turn, go on by itself when the page has no next button.
  static inline bool NEXT_AUTO = true;

  VLTalkBox();
  ~VLTalkBox() override;

  // Installs the talk progress the speaking element reads on talk pages.
  static void installPageParts();
  // Drops the idle boxes of the pool: a box has a hint look only when VLConfig::talkUseMoreInfo
  // was on when it was made, so after a change of that setting the next boxes are made afresh.
  static void clearPool() { freeList().clear(); }

  // --- element life cycle
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void initElement() override;
  void playElement(bool userStarted) override;
  void pauseElement() override;
  void returnMe() override;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::TalkBox; }
  IEtcElement::Kind etcKind() const override { return IEtcElement::Kind::TalkBox; }
  void linesPlayFrom(int line) override { playFrom(line); }
  void linesStopAt(int line) override { stopAt(line); }

  // --- what the lines read
  const VLTalkConfig& cfgA() const override { return m_cfgA; }
  const VLTalkConfig& cfgB() const override { return m_cfgB; }
  const VLTalkConfig* cfgHint() const override { return m_cfgHint.get(); }
  rt::BitmapDataPtr myIconData() const override;
  double paddingLR() const override { return m_paddingLR; }
  double paddingTB() const override { return m_paddingTB; }
  double gapIcon() const override { return m_gapIcon; }
  double roundR() const override { return m_roundR; }
  TalkMargins scriptMargins() const override;
  void updateScript() override;
  std::shared_ptr<VLStyle> talkStyle(TalkStyle which) const override;
  bool viewTransOnRole() const { return m_viewTransOnRole; }
  int ballonClick() const override { return m_ballonClick; }
  bool isFreeTalk() const { return m_isFreeTalk; }
  bool isRolePlay() const { return m_isRolePlay; }
  const std::vector<VLTalkScriptPtr>& scripts() const override { return m_scripts; }
  VLPage* scriptPage() const override { return page(); }
  std::string getABSUrl(const std::string& url) const override { return absUrl(url); }

  // --- the turns
  // Starts or stops the dialogue at a line; below 0: the current line, or 0 before the first.
  void playFrom(int idx = 0);
  void stopAt(int idx);
  // A line's reported audio has ended.
  void scriptPlayComplete(VLTalkScript& line) override;
  bool isPlaying() const override;
  // The role toggles' present state: "a", "b", "all" or empty.
  std::string playType() const override;
  int playIdx() const override { return m_playIdx; }
  void setFocusByScript(VLTalkScript& line) override { setFocusByScript(line, true); }
  void setFocusByScript(VLTalkScript& line, bool animate);
  // Goes on without an answer (the host's "fnGotoNext").
  void manualNext();
  // Goes on with the turn's answer (as the next button does).
  void gotoNext();
  void hideRecordUI(bool resize);
  const Json& pitchs() const { return m_pitchs; }
  const Json& pitchs_ref() const { return m_pitchs_ref; }

  // --- state (the turn flow, hosts and tests)
  // Images settled and every line laid out with a height; never without lines.
  bool isReady() const;
  // The learner's icon and every role look have loaded or failed.
  bool imagesSettled() const;
  bool bPlay() const { return m_bPlay; }
  const std::string& runMode() const { return m_playType; }
  bool studyComplete() const { return m_studyComplete; }
  bool waiting() const { return static_cast<bool>(m_frameConn); }
  bool stepPending() const { return m_timeIdx != 0; }
  std::uint32_t viewType() const { return m_viewType; }
  std::uint32_t waitTime() const { return m_waitTime; }
  bool viewSS() const { return m_viewSS; }
  bool preventDup() const { return m_preventDup; }
  bool autoPlay() const { return m_autoPlay; }
  const std::string& playSeq() const { return m_playSeq; }
  const std::string& myIconURL() const { return m_myIconURL; }
  std::uint32_t myIconState() const { return m_myIconState; }
  const Json& config() const { return m_config; }
  VLScroller* scroller() const { return m_scroller.get(); }
  // How far the dialogue is scrolled down, in px (0 at the top).
  double scrollOffset() const;
  VLRecord* record() const { return m_record.get(); }

protected:
  void unload() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  VLPage* page() const;
  bool onStage() const;
  bool hasRoleToggles() const { return m_btnAll && m_btnA && m_btnB; }
  bool learnersLine(const VLTalkScript& line) const;
  int lineIndex(const VLTalkScript& line) const;
  bool validIdx(int idx) const { return idx >= 0 && idx < static_cast<int>(m_scripts.size()); }
  std::uint32_t middlePoint() const;
  bool recordShown() const;

  void parseConfig();
  void clearLines();
  void loadImages();
  void imageSettled();
  void releaseIcon();
  void findControls();
  void forgetControls();
  // Shortens the scroller to end where a shown speaking element begins.
  void fitScroller();
  void setFocusByIdx(int idx, bool animate, bool stopDrag);
  void startWait();
  void stopWait();
  void checkPlay();
  void cancelStep();
  void schedule(double ms, std::function<void()> step);
  void showNext(bool show);
  void showRecord(bool show);
  void learnerTurn(VLTalkScript& line);
  void recordComplete(const std::string& text, const IRecorder::BytesPtr& pcm);
  void recordStarted();
  void recordEnded();
  void gotoNextAuto();
  void checkStudyComplete();
  void btnToggleOn(VLToggleButton& button);
  void btnToggleOff();
  void roleStart();
  void transToggle();
  void ppToggle();
  void setPlayToggle(bool on);
  void turnRecord(VLTalkScript& line);
  void readScore(int& score, Json& pitch, Json& ref) const;

  Json m_config = Json::object();
  std::uint32_t m_viewType = VIEW_ACUM;
  std::uint32_t m_waitTime = DEFAULT_WAIT;
  bool m_viewSS = true;
  bool m_preventDup = true;
  bool m_autoPlay = false;
  std::string m_playSeq;
  double m_paddingLR = 10, m_paddingTB = 10, m_gapIcon = 30, m_roundR = 5;
  bool m_viewTransOnRole = false;
  int m_ballonClick = PLAY_ORG;
  std::string m_myIconURL;
  VLTalkConfig m_cfgA, m_cfgB;
  std::unique_ptr<VLTalkConfig> m_cfgHint;

  std::vector<VLTalkScriptPtr> m_scripts;
  std::shared_ptr<VLScroller> m_scroller;
  bool m_isFreeTalk = false, m_isRolePlay = false;
  VLImgLoaderPtr m_loader;
  std::uint32_t m_myIconState = 0;

  std::shared_ptr<VLToggleButton> m_btnAll, m_btnA, m_btnB, m_btnTrans, m_btnPP;
  std::shared_ptr<VLButton> m_btnNext;
  std::shared_ptr<VLRecord> m_record;
  rt::Connections m_ctrlConns, m_imgConns;
  rt::Connection m_frameConn;

  bool m_bPlay = false;
  int m_playIdx = -1;
  rt::Runtime::TaskId m_timeIdx = 0;
  std::string m_playType;
  bool m_studyComplete = false;
  Json m_pitchs, m_pitchs_ref;
  // Counts the runs started and stopped, so that a caller can tell that a toggle's handler,
  // run nested inside it, has already started or stopped the dialogue.
  std::uint64_t m_runEpoch = 0;
  // Set while many lines are laid out at once: they are stacked once afterwards.
  bool m_holdStack = false;
  // Guards image callbacks of an earlier load.
  std::uint64_t m_loadEpoch = 0;
};

}  // namespace vela
