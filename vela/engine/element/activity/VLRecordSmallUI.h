#pragma once
// VLRecordSmallUI: the small recorder skin: the record, record-stop, play and stop buttons and
// the analysing animation of the shared ZETORECORD clip (VLRecordClipSkin: the clip, its
// buttons and snapshot are class-wide; only the claimant's skin reacts and shows new states).
#include <memory>
#include <string>

#include "vela/engine/element/activity/VLRecordClipSkin.h"

namespace vela {

class VLRecordSmallUI : public VLRecordClipSkin {
public:
  explicit VLRecordSmallUI(VLRecord& element);
  ~VLRecordSmallUI() override;

  // --- IComponentInfo
  void load() override {}
  void destory() override { m_recorded = false; }

  // --- IRecorderComp
  void setUploaded() override {}
  void setViewGraph(bool) override {}
  void setStartCounter(bool) override {}
  rt::Sprite* graphClip() override { return nullptr; }
  bool setGraphData(const Json&, const Json&) override { return false; }
  void setProgress(double) override {}
  void setState(const std::string& state, const std::string& error, bool fireActions) override;
  void startRecordUI(rt::Event* e) override;
  void addClip() override;
  void recordPaused() override;

  // --- for the host and tests
  bool recorded() const { return m_recorded; }
  static ZETORECORD* clip() { return s_clip.mov.get(); }
  static ButtonObj* recordBtn() { return s_recordBtn.get(); }
  static ButtonObj* recordStopBtn() { return s_recordStopBtn.get(); }
  static ButtonObj* playBtn() { return s_playBtn.get(); }
  static ButtonObj* stopBtn() { return s_stopBtn.get(); }
  static rt::AnimationClip* analysisAni() { return s_analysis_ani.get(); }
  static rt::Bitmap* snapshot() { return s_clip.bmp.get(); }
  // Drops the class-wide clip (the next skin made builds it again), for a new runtime.
  static void resetShared();

private:
  static void buildShared();
  void hideAll();
  void _recordClick(rt::Event& e);
  void _playClick(rt::Event& e);
  void _stopClick(rt::Event& e);

  bool m_recorded = false;

  static inline SharedClip s_clip;
  static inline std::shared_ptr<ButtonObj> s_recordBtn, s_recordStopBtn, s_playBtn, s_stopBtn;
  static inline std::shared_ptr<rt::AnimationClip> s_analysis_ani;
};

}  // namespace vela
