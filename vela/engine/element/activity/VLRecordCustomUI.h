#pragma once
// VLRecordCustomUI: the recorder skin made of the page's own elements. The page's activity
// names them by id among the page's direct children: a record button ("btn_record", a push or
// toggle button), an element shown while recording that stops the try when tapped
// ("btn_record_stop", typically an embedded movie; only beside a push record button), a play
// button ("btn_play") and an element shown while the recording plays that stops it when tapped
// ("btn_pause"; only beside a push play button). Each state of the element maps to a mode
// (recording, playing, busy, idle) that shows, hides, switches and enables these controls.
// The skin draws nothing itself; only the recorder's claimant's skin reacts to taps.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/display/Sprite.h"
#include "vela/engine/element/activity/IRecorderComp.h"

namespace vela {

class VLButton;
class VLElement;
class VLEmbedMovie;
class VLRecord;
class VLToggleButton;

class VLRecordCustomUI : public rt::Sprite, public IRecorderComp {
public:
  // How a state shows on the controls.
  enum class Mode { Recording, Playing, Busy, Idle };
  static Mode modeOf(const std::string& state);
  // The natural size of the (empty) skin.
  static constexpr double SIZE = 30;

  explicit VLRecordCustomUI(VLRecord& element);
  ~VLRecordCustomUI() override;

  // --- IComponentInfo
  rt::DisplayObjectPtr disp() override { return shared(); }
  bool isLoaded() const override { return true; }
  double width_org() const override { return SIZE; }
  double height_org() const override { return SIZE; }
  // Finds the controls on the element's page and prepares them.
  void load() override;
  // Lets go of the controls and of every handler registered on them.
  void destory() override;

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
  void recordPaused() override {}

  // --- the controls in use (none when absent), for the host and tests
  VLButton* recordButton() const;
  VLToggleButton* recordToggle() const;
  VLElement* recordStopElement() const;
  VLButton* playButton() const;
  VLToggleButton* playToggle() const;
  VLElement* pauseElement() const;

private:
  bool enabled() const;
  // A control still on the element's page (a control handed back to its pool is none).
  VLElement* control(const std::weak_ptr<VLElement>& ref) const;
  void applyMode(Mode mode);
  // Shows an element (an embedded movie playing from frame 1 endlessly) or hides it (a movie
  // stopped at frame 1).
  static void showWhile(VLElement& e, bool show);
  static void loopEndlessly(VLElement& e);
  void _recordClick(rt::Event& e);
  void _recordToggle(rt::Event& e);
  void _playClick(rt::Event& e);
  void _playToggle(rt::Event& e);
  void _stopClick(rt::Event& e);

  VLRecord* m_record;
  std::string m_state;
  std::weak_ptr<VLElement> m_btnRecord, m_toggleRecord, m_elRecordStop, m_btnPlay, m_togglePlay, m_elPause;
  rt::Connections m_hooks;
};

}  // namespace vela
