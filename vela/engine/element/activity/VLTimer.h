#pragma once
// VLTimer ("zeto:timer"): the clock of an activity page. It counts, frame by frame against
// the runtime's millisecond clock, the time spent while the page accepts input, shows it on a
// bar face ("iconType01") or a dial face ("iconType02"), and with a limit closes the activity
// when the limit is reached. Once the activity has ended (by time-out or by an answer the page
// closes) a tap on the clock retries the page while tries remain. While a limit runs it sends
// "mprCurrentTimeChange" with the remaining milliseconds on itself, and "mprCompleted_one"
// when the limit is reached, so that the page's actions can be timed against it.
#include <cstdint>
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLPage;
class ZETOTimer;
class ZETOTimer_small;

class VLTimer final : public VLPooled<VLTimer, VLComponent>, public IPageTimer {
public:
  static constexpr const char* TAG = "zeto:timer";
  static constexpr const char* ICON_BAR = "iconType01";
  static constexpr const char* ICON_DIAL = "iconType02";
  // Count in milliseconds rather than whole seconds (the limit stays in seconds). The
  // application turns it on at start-up.
  static inline bool USE_MILI_SECOND = false;

  VLTimer();
  ~VLTimer() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  void playElement(bool userStarted) override;
  void pauseElement() override;
  void setComponentType(const std::string& type) override;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::Timer; }

  // IPageTimer: stops counting and, while tries remain, offers the retry.
  void goto_reset() override;
  // Stops counting and keeps the start time.
  void pauseTimer() override;

  // --- state (tests and hosts)
  bool counting() const { return m_counting; }
  bool retryOffered() const { return static_cast<bool>(m_tapConn); }
  std::int64_t curTime() const { return m_curTime; }
  std::uint32_t limit() const { return m_limit; }
  std::uint32_t tryLimit() const { return m_try_limit; }
  std::uint32_t tryCount() const { return m_try_cnt; }
  bool autoPlay() const { return m_autoPlay; }
  ZETOTimer* barFace() const { return m_bar.get(); }
  ZETOTimer_small* dialFace() const { return m_dial.get(); }

protected:
  void unload() override;

private:
  VLPage* page() const;
  bool isReadingPage() const;
  // The limit in the counting unit (64 bits: a limit of seconds in milliseconds can pass 2^31).
  std::int64_t limitInUnit() const;
  void setCounting(bool on);
  void onFrame();
  void armRetry(bool on);
  void onRetryTap();
  void clearState();
  // Face operations, in the counting unit; each face is fed in the units it reads.
  void faceInit();
  void faceCurrent(std::int64_t elapsed);
  void faceGoTimer();
  void faceGoReset();

  std::shared_ptr<ZETOTimer> m_bar;
  std::shared_ptr<ZETOTimer_small> m_dial;
  std::int64_t m_startTime = -1;  // the runtime's clock when counting started; -1: none
  std::int64_t m_curTime = -1;    // elapsed value last shown, in the counting unit; -1: none
  std::uint32_t m_limit = 0;
  std::uint32_t m_try_limit = 0;
  std::uint32_t m_try_cnt = 1;
  bool m_autoPlay = true;
  bool m_counting = false;
  rt::Connection m_frameConn;
  rt::Connection m_tapConn;
};

}  // namespace vela
