#pragma once
// VLRecordCommonUI: the full recorder skin: record, stop, play, retry and upload buttons, a
// result line per try (excellent, good job, try again, or a count of finished tries), titles,
// the learner's pitch curve against the reference, an optional ready-go countdown before
// recording, and the engine's progress bar for transfers and for seeking in a plain
// recording. The shared clip is class-wide (VLRecordClipSkin).
#include <memory>
#include <string>

#include "rt/core/Runtime.h"
#include "vela/engine/element/activity/VLRecordClipSkin.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"

namespace rt {
class TextField;
}

namespace vela {

class ZETOPROGRESS;

class VLRecordCommonUI : public VLRecordClipSkin {
public:
  // With the pitch recorder, the upload button of a recognition try shows this long after
  // "recorded".
  static constexpr double UPLOAD_DELAY_MS = 1000;
  static constexpr double BAR_THICKNESS = 16;

  explicit VLRecordCommonUI(VLRecord& element);
  ~VLRecordCommonUI() override;

  // The result-line texts, chosen by the language when the clip is built.
  static const std::string& STUDY_COMPLETE() { return s_studyComplete; }
  static const std::string& STUDY_CNT() { return s_studyCnt; }
  static const std::string& RECORD_COMPLETE() { return s_recordComplete; }

  // --- IComponentInfo
  void load() override { m_curves.drop(); }
  void destory() override { m_curves.drop(); }

  // --- IRecorderComp
  void setUploaded() override {}
  void setViewGraph(bool v) override { m_curves.view = v; }
  void setStartCounter(bool v) override { m_startCounter = v; }
  rt::Sprite* graphClip() override;
  bool setGraphData(const Json& learner, const Json& reference) override;
  void setProgress(double fraction) override;
  void setState(const std::string& state, const std::string& error, bool fireActions) override;
  void startRecordUI(rt::Event* e) override;
  void addClip() override;
  void recordPaused() override;

  // --- for the host and tests
  bool viewGraph() const { return m_curves.view; }
  bool startCounter() const { return m_startCounter; }
  const Json& pitchs() const { return m_curves.learner; }
  bool countingDown() const { return bool(m_countHook); }
  bool showsBar() const;
  static ZETOPROGRESS& bar();
  static ZETORECORD* clip() { return s_clip.mov.get(); }
  static ButtonObj* recordBtn() { return s_recordBtn.get(); }
  static ButtonObj* recordStopBtn() { return s_recordStopBtn.get(); }
  static ButtonObj* playBtn() { return s_playBtn.get(); }
  static ButtonObj* stopBtn() { return s_stopBtn.get(); }
  static ButtonObj* tryAgainBtn() { return s_tryAgainBtn.get(); }
  static ButtonObj* uploadBtn() { return s_uploadBtn.get(); }
  static rt::AnimationClip* graphAni() { return s_aniGraph.get(); }
  static rt::AnimationClip* readyGoAni() { return s_aniReadyGo.get(); }
  static rt::TextField* resultText() { return s_resultText.get(); }
  static double completeMsgFontSize() { return s_completeMsg_fsize; }
  static rt::Bitmap* snapshot() { return s_clip.bmp.get(); }
  static void resetShared();

private:
  static void buildShared();
  void hideAll();
  void placeBar(const std::string& state);
  void recognitionView();
  void finishedTryView(const std::string& state);
  void _viewTryAgain();
  void setResult(const std::string& text, double size, double x, double y, double width = -1);
  void countdown();
  void endCountdown();
  void unhookBar();
  void _setPlayPositon(rt::Event& e);
  void _checkPlayPosition();
  void _recordClick(rt::Event& e);
  void _tryAgainClick(rt::Event& e);
  void _playClick(rt::Event& e);
  void _stopClick(rt::Event& e);
  void _uploadClick(rt::Event& e);

  std::string m_errMsg;
  bool m_startCounter = false;
  VLRecordCurves m_curves;
  double m_barLength = 0;
  rt::Connection m_barDown, m_barFrame, m_countHook;
  rt::Runtime::TaskId m_uploadTask = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  static inline SharedClip s_clip;
  static inline std::shared_ptr<ButtonObj> s_recordBtn, s_recordStopBtn, s_playBtn, s_stopBtn, s_tryAgainBtn,
      s_uploadBtn;
  static inline std::shared_ptr<rt::AnimationClip> s_aniGraph, s_aniReadyGo;
  static inline std::shared_ptr<rt::Sprite> s_canvasGraph;
  static inline std::shared_ptr<rt::TextField> s_errText, s_resultText;
  // Where the result line's own coordinates start (the complete message's origin).
  static inline double s_resultX = 0, s_resultY = 0;
  static inline double s_completeMsg_fsize = 12;
  static inline std::string s_studyComplete, s_studyCnt, s_recordComplete;
};

}  // namespace vela
