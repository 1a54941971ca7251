#pragma once
// VLRecordSmallUI: the small recorder skin: the record, record-stop, play and stop buttons and
// the analysing animation of the shared ZETORECORD clip. The clip, its buttons and its
// snapshot are class-wide: the clip shows in the skin that took it last (addClip); a skin
// whose element came on stage while the clip was shown elsewhere shows the snapshot. Only the
// skin of the recorder's claimant reacts to taps and shows new states.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/display/Sprite.h"
#include "vela/engine/element/activity/IRecorderComp.h"

namespace rt {
class AnimationClip;
class Bitmap;
}  // namespace rt

namespace vela {

class ButtonObj;
class VLRecord;
class ZETORECORD;

class VLRecordSmallUI : public rt::Sprite, public IRecorderComp {
public:
  explicit VLRecordSmallUI(VLRecord& element);
  ~VLRecordSmallUI() override;

  // --- IComponentInfo
  rt::DisplayObjectPtr disp() override { return shared(); }
  bool isLoaded() const override { return true; }
  double width_org() const override { return s_width_org; }
  double height_org() const override { return s_height_org; }
  void load() override {}
  void destory() override { m_recorded = false; }

  // --- IRecorderComp
  void setUploaded() override {}
  void setViewGraph(bool) override {}
  void setStartCounter(bool) override {}
  rt::Sprite* graphClip() override { return nullptr; }
  bool setGraphData(const Json&, const Json&) override { return false; }
  void setProgress(double) override {}
  const std::string& state() const override { return m_state; }
  void setState(const std::string& state, const std::string& error, bool fireActions) override;
  void startRecordUI(rt::Event* e) override;
  void addClip() override;
  void addedToStage(rt::DisplayObject* root) override;
  void removedFromStage(rt::DisplayObject*) override {}
  void recordPaused() override;

  // --- for the host and tests
  bool recorded() const { return m_recorded; }
  static ZETORECORD* clip() { return s_mov.get(); }
  static ButtonObj* recordBtn() { return s_recordBtn.get(); }
  static ButtonObj* recordStopBtn() { return s_recordStopBtn.get(); }
  static ButtonObj* playBtn() { return s_playBtn.get(); }
  static ButtonObj* stopBtn() { return s_stopBtn.get(); }
  static rt::AnimationClip* analysisAni() { return s_analysis_ani.get(); }
  static rt::Bitmap* snapshot() { return s_bmp.get(); }
  bool showsClip() const;
  bool showsSnapshot() const;
  // Drops the class-wide clip (the next skin made builds it again), for a new runtime.
  static void resetShared();

private:
  static void buildShared();
  bool enabled() const;
  void hideAll();
  void drawSnapshot();
  void _recordClick(rt::Event& e);
  void _playClick(rt::Event& e);
  void _stopClick(rt::Event& e);

  VLRecord* m_record;
  std::string m_state;
  bool m_recorded = false;
  rt::Connections m_buttonHooks;

  static inline std::shared_ptr<ZETORECORD> s_mov;
  static inline std::shared_ptr<ButtonObj> s_recordBtn, s_recordStopBtn, s_playBtn, s_stopBtn;
  static inline std::shared_ptr<rt::AnimationClip> s_analysis_ani;
  static inline std::shared_ptr<rt::Bitmap> s_bmp;
  static inline double s_width_org = 0, s_height_org = 0;
};

}  // namespace vela
