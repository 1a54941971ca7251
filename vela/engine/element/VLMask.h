#pragma once
// VLMask ("zeto:mask"): an invisible shape that clips sibling elements to the shape of its
// content box: the siblings named in "data-mask-targets" (comma-separated ids, or
// "mask_all_elements"). As "id_mc_mask" on a multiple-choice page with the arrow effect it
// clips the page's options to its window instead, lines them up along its bottom edge and
// cycles them through the window; when the learner picks one it flies the page's arrow toggle
// button to the option, switches the arrow on near the end and then reports the answer.
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Timer.h"
#include "rt/display/Shape.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class IPageChoice;
class VLPage;
class VLToggleButton;

class VLMask : public VLPooled<VLMask, VLElement> {
public:
  static constexpr const char* TAG = "zeto:mask";
  static constexpr double DEFAULT_GAP = 10;
  static constexpr double DEFAULT_TIME = 600;
  static constexpr double TICK_MS = 10;
  using VLPooled::VLPooled;
  VLMask() = default;
  ~VLMask() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void returnMe() override;
  void playElement(bool flag) override;
  void pauseElement() override;
  void initElement() override;
  void setDisplay(bool show, bool authored) override;

  // Starts the arrow's flight to the chosen option.
  void inputHandler(IPageChoice* choice);
  // Lines the options up along the bottom edge (before cycling has started).
  void setMCPos(IPageChoice* unused = nullptr);

  bool isMCMask() const { return m_isMCMask; }
  const std::string& maskTargets() const { return m_mask_targets; }
  double effectTime() const { return m_effectTime; }
  double effectGap() const { return m_effectGap; }
  int effectIdx() const { return m_effectIdx; }
  bool timerRunning() const { return m_timer && m_timer->running(); }
  // The shapes now clipping targets.
  std::size_t maskCount() const { return m_masks.size(); }

protected:
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  VLPage* page() const;
  const std::vector<IPageChoice*>& options();
  void applyMask();
  void onTick();
  void flightStep(double elapsed);
  void stopTimer(bool reset);
  void forceUnseen();
  void reportStoredAnswer();

  bool m_isMCMask = false;
  std::string m_mask_targets;
  std::vector<std::shared_ptr<rt::Shape>> m_masks;
  std::shared_ptr<rt::Timer> m_timer;
  double m_effectTime = 0;
  double m_effectGap = DEFAULT_GAP;
  int m_effectIdx = -1;
  double m_effectStart = -1;
  std::vector<IPageChoice*> m_mcs;
  bool m_mcsCached = false;
  std::weak_ptr<VLElement> m_arrow;
  std::optional<rt::Point> m_srcPt, m_tgtPt;
  bool m_shownApplied = true;
  bool m_tickListening = false;
};

}  // namespace vela
