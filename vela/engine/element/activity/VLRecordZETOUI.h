#pragma once
// VLRecordZETOUI: the recorder skin of the in-house pitch recorder. Besides record, stop and
// play it shows a state message, an error line, the learner's pitch curve against the
// reference with a moving play-time line, a waiting animation while a recording is analysed or
// uploaded, and an upload button that becomes an upload-complete mark. The shared clip is
// class-wide (VLRecordClipSkin).
#include <memory>
#include <string>

#include "rt/core/Runtime.h"
#include "vela/engine/element/activity/VLRecordClipSkin.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"

namespace rt {
class Shape;
class TextField;
}  // namespace rt

namespace vela {

class VLRecordZETOUI : public VLRecordClipSkin {
public:
  // The upload button of a recognition try shows this long after "recorded".
  static constexpr double UPLOAD_DELAY_MS = 2000;

  explicit VLRecordZETOUI(VLRecord& element);
  ~VLRecordZETOUI() override;

  // --- IComponentInfo
  void load() override { forget(); }
  void destory() override { forget(); }

  // --- IRecorderComp
  void setUploaded() override { m_uploaded = true; }
  void setViewGraph(bool v) override { m_curves.view = v; }
  void setStartCounter(bool) override {}
  rt::Sprite* graphClip() override;
  bool setGraphData(const Json& learner, const Json& reference) override;
  void setProgress(double) override {}
  void setState(const std::string& state, const std::string& error, bool fireActions) override;
  void startRecordUI(rt::Event* e) override;
  void addClip() override;
  void recordPaused() override;
  void viewWaiting() override;
  bool canStartCounter() const { return false; }

  // --- for the host and tests
  bool uploaded() const { return m_uploaded; }
  bool viewGraph() const { return m_curves.view; }
  const Json& pitchs() const { return m_curves.learner; }
  const std::string& errMsg() const { return m_errMsg; }
  bool playTimeRunning() const { return bool(m_frameHook); }
  static ZETORECORD* clip() { return s_clip.mov.get(); }
  static ButtonObj* recordBtn() { return s_recordBtn.get(); }
  static ButtonObj* recordStopBtn() { return s_recordStopBtn.get(); }
  static ButtonObj* playBtn() { return s_playBtn.get(); }
  static ButtonObj* stopBtn() { return s_stopBtn.get(); }
  static ButtonObj* uploadBtn() { return s_uploadBtn.get(); }
  static rt::AnimationClip* graphAni() { return s_aniGraph.get(); }
  static rt::AnimationClip* waitingAni() { return s_waitingMC.get(); }
  static rt::Shape* timeLine() { return s_timeShp.get(); }
  static rt::Bitmap* snapshot() { return s_clip.bmp.get(); }
  static void resetShared();

private:
  static void buildShared();
  void hideAll();
  // No curves and no uploaded recording.
  void forget() {
    m_curves.drop();
    m_uploaded = false;
  }
  void showUploadMark();
  void _playTime();
  void _recordClick(rt::Event& e);
  void _playClick(rt::Event& e);
  void _stopClick(rt::Event& e);
  void _uploadClick(rt::Event& e);

  std::string m_errMsg;
  bool m_uploaded = false;
  VLRecordCurves m_curves;
  rt::Connection m_frameHook;
  rt::Runtime::TaskId m_uploadTask = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  static inline SharedClip s_clip;
  static inline std::shared_ptr<ButtonObj> s_recordBtn, s_recordStopBtn, s_playBtn, s_stopBtn, s_uploadBtn;
  static inline std::shared_ptr<rt::AnimationClip> s_aniGraph, s_waitingMC;
  static inline std::shared_ptr<rt::Sprite> s_canvasGraph;
  static inline std::shared_ptr<rt::TextField> s_errText;
  static inline std::shared_ptr<rt::Shape> s_timeShp;
};

}  // namespace vela
