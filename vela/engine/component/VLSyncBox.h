#pragma once
// VLSyncBox: the script panel. It shows every line of a media element's script in one
// vertically scrolling rich-text view and keeps it in step with the element's player: the
// line under the play position is focused and scrolled into view, a tapped line plays (and
// repeats as asked), long silent gaps are skipped, the main player of a multimedia page opens
// the lines' embedded activity pages, a common activity page can borrow the current line, and
// audio elements run the piece-by-piece effect. The media element forwards its player's
// events to it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/Timer.h"
#include "vela/engine/component/IScriptElement.h"
#include "vela/engine/component/VLScriptBase.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/element/base/IPageParts.h"

namespace vela {

class VLSyncBox : public VLScriptBase, public IPageSyncPanel {
public:
  // The tolerance of time comparisons (ms).
  static constexpr double T = 400;
  // How often a tap waits for the media's length before it is given up (3 frames apart).
  static constexpr int MAX_TAP_RETRIES = 100;

  explicit VLSyncBox(IScriptElement* element);
  ~VLSyncBox() override;

  const VLSyncObjs& syncs() const { return m_syncs; }
  void setSyncs(VLSyncObjs lines);
  const std::shared_ptr<VLScroller>& scroller() const { return m_scroller; }

  std::string viewLang() const;
  using MPRScriptText::setViewLang;  // the three flags, as the player's controls set them
  void setViewLang(const std::string& lang);
  void initViewLang();
  void setViewEng(bool v) override;
  void setViewKor(bool v) override;

  void load() override;
  void resize(double width, double height) override;
  void clear() override;
  void destory() override;
  void uninit();

  // At every time report of the player: the line to treat as current, or none.
  VLSyncObj* playTimeChanged();
  void stateChanged(const std::string& state);
  void durationChange();
  void playSeekChanging();
  void playSeekChanged(double absoluteMs);
  // At the media's end: whether nothing is pending.
  bool playCompleteOne();
  void initSync();

  bool commonUse() const { return m_commonUse; }
  void setCommonUse(bool on) override { m_commonUse = on; }
  void setIndex(int index) override { m_commonIdx = index; }
  int lineIndex(const IPageSyncLine* line) const override;

  // A tap on line i (as its links report it).
  void tapLine(int i);

  // State, for the read-along frame and tests.
  int focusedIdx() const { return m_focusedIdx; }
  int effectIdx() const { return m_effectIdx; }
  int clickIdx() const { return m_clickIdx; }
  int commonIdx() const { return m_commonIdx; }
  double skipTime() const { return m_skipTime; }
  std::uint32_t playCount() const { return m_loop; }
  double savedVolume() const { return m_volume; }
  bool isSeeking() const { return m_isSeeking; }
  std::shared_ptr<rt::DisplayObjectContainer> contentContainer() override;
  // The width and height the panel was laid out at.
  double viewWidth() const { return m_width; }
  double viewHeight() const { return m_height; }

private:
  MediaPlayer* player() const { return m_element ? m_element->player() : nullptr; }
  bool onStage() const { return stage() != nullptr; }
  bool lowered() const;
  std::uint32_t repeatCnt() const;
  bool validIdx(int i) const { return i >= 0 && i < static_cast<int>(m_syncs.size()); }
  bool inRange(const VLSyncObj& l) const;
  void playFromAbs(double t);
  void volumeRule();
  void restoreVolume();
  void remarkFrom(double absoluteMs);
  void recompose();
  void flowUpdated() override;
  void _scrollToIdx(int i);
  void _playIdx(int i);
  void _linkClick(int i, int tries, std::uint64_t generation);
  bool _treatEmbeds(VLSyncObj& line);
  bool _startEffect(int i, bool seekBack, std::uint32_t clickPlayPiece);
  void _effectComplete(std::uint32_t clickPlayPiece);
  void _effectReset(VLSyncObj& line);
  void _effectUpdated();
  void _clearEffect();
  bool setFocusAt(int i, bool focused);
  void listenLines(bool on);
  void dropLines();
  void forgetLine(VLSyncObj& line);
  void onAddedForRecompose(rt::Event& e);

  IScriptElement* m_element;
  bool m_isSeeking = false;
  std::uint32_t m_loop = 1;
  VLSyncObjs m_syncs;
  double m_skipTime = -1;
  int m_focusedIdx = -1;
  int m_effectIdx = -1;
  std::shared_ptr<VLScroller> m_scroller;
  double m_lastPlayerTime = 0;
  std::optional<std::string> m_viewLang;
  bool m_effectCleared = false;
  std::shared_ptr<rt::Timer> m_timer_e;
  double m_volume = -1;
  bool m_commonUse = false;
  int m_commonIdx = -1;
  int m_clickIdx = -1;
  bool m_isClickPlay = false;
  // Bumped when the lines are replaced or the panel is released: a pending tap retry of an
  // older generation does nothing.
  std::uint64_t m_generation = 0;
  bool m_recomposeOnStage = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vela
