#pragma once
// VLStartStopBtn ("zeto:startstopbtn"): times a reading on a reading page ("rd"). A first tap
// starts the reading (the page's clock reset and started, the helper standing by, the stop
// look shown, the button locked for a while when a lock time is set); a second tap stops it,
// counts the words of the page's reading text "activity_read", computes the words per minute,
// shows them on the helper "activity_helper" and reports the reading to the page as a complete
// answer whose point is the words per minute and whose band picks the result action.
#include <cstdint>
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/core/Runtime.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLPage;
class VLVectorBtn;
class VLVectorIconOnOff;

class VLStartStopBtn final : public VLPooled<VLStartStopBtn, VLComponent> {
public:
  static constexpr const char* TAG = "zeto:startstopbtn";
  static constexpr const char* ID = "activity_startstop_btn";
  static constexpr const char* READ_ID = "activity_read";
  static constexpr const char* HELPER_ID = "activity_helper";

  VLStartStopBtn();
  ~VLStartStopBtn() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  void initElement() override;
  void setComponentType(const std::string& type) override;

  // The reading text as it is counted: trimmed, line breaks made spaces, runs of white space
  // made one space.
  static std::string cleanText(const std::string& text);
  // Words of a cleaned text (an empty text has none).
  static std::int32_t wordCount(const std::string& cleaned);
  // Words per minute, halves rounded up; a duration below 1 ms counts as 1 ms, and the figure
  // is kept within the 32-bit range.
  static std::int32_t wordsPerMinute(std::int32_t words, std::int64_t durationMs);

  // --- state (tests and hosts)
  bool reading() const;
  bool locked() const { return !mouseChildren(); }
  bool greyed() const;
  std::int32_t lastWpm() const { return m_lastWpm; }

protected:
  void unload() override;

private:
  VLPage* page() const;
  void onTap();
  void setLock(double seconds);
  void endLock();
  void cancelLock();
  void toStartLook();
  void send(const char* type);

  std::int64_t m_startTime = 0;
  std::shared_ptr<VLVectorIconOnOff> m_pair;
  std::shared_ptr<VLVectorBtn> m_startBtn, m_stopBtn;
  rt::Runtime::TaskId m_lockTask = 0;
  std::int32_t m_lastWpm = -1;
  rt::Connection m_tapConn;
};

}  // namespace vela
