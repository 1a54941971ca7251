#pragma once
// PlayerConfig: the settings of one player (start, controls, play range, check interval,
// loops, seek policy, script languages, sections) and the hooks through which the play
// objects reach packaged media. The page engine answers the hooks in its subclass.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/net/URLRequest.h"
#include "vela/common/player/MediaTempFile.h"
#include "vela/widgets/mplayer/base/SectionPoint.h"

namespace vela {

class PlayerConfig;
using PlayerConfigPtr = std::shared_ptr<PlayerConfig>;

class PlayerConfig {
public:
  static constexpr const char* PRELOAD_NONE = "none";
  static constexpr const char* PRELOAD_METADATA = "metadata";
  static constexpr const char* PRELOAD_AUTO = "auto";
  static constexpr const char* SCRIPT_KOR = "kor";
  static constexpr const char* SCRIPT_ENG = "eng";
  static constexpr const char* SCRIPT_ENGKOR = "engkor";
  static constexpr const char* SCRIPT_NONE = "none";
  static constexpr int CAN_NOT_ALL_DIR = 1;
  static constexpr int CAN_NOT_NEXT_DIR = 2;
  static constexpr int CAN_ALL_DIR = 10;

  // Class-wide seek-bar settings, shared by every player.
  static inline double progressFontSize = 24;
  static inline double progressBarGap = 0;
  static inline double progressBarHeight = 10;
  static inline std::vector<std::uint32_t> progressBarColors = {0xE98841, 0xE98841};
  static inline std::vector<double> progressBarAlphas = {1, 1};
  static inline std::vector<double> progressBarRatios = {0, 255};
  static inline std::vector<std::uint32_t> progressBarColors_bg = {0xB9B9B9, 0xB9B9B9};
  static inline std::vector<double> progressBarAlphas_bg = {0.7, 0.7};
  static inline std::vector<double> progressBarRatios_bg = {0, 255};

  PlayerConfig() = default;
  virtual ~PlayerConfig();
  PlayerConfig(const PlayerConfig&) = delete;
  PlayerConfig& operator=(const PlayerConfig&) = delete;

  // Per-player settings (times in ms, media time).
  bool autoPlay = true;
  bool controlBox = true;
  int typeOfPosByMouse = CAN_ALL_DIR;
  int loop = 1;  // passes; 0 = endless
  bool muted = false;
  std::string preload = PRELOAD_AUTO;
  std::string scaleMode = "stretch";
  int bgColor = -1;
  double initTime = 0;
  double startTime = 0;
  double endTime = 0;
  double chkTime = 250;
  bool playBtn = true;
  bool closeBtn = false;
  bool popupBtn = false;
  bool fullscreenBtn = true;
  bool volumeBtn = true;
  bool centerPlayBtn = true;
  bool centerLoading = true;
  bool mousePlayPause = true;
  bool bDoFullscreen = true;
  bool volumeBox = true;
  bool speedBtn = false;
  bool scroller = true;
  bool togglePlayBtn = true;
  bool autoBtn = false;
  bool langBtn = false;
  bool menuOverlap = true;
  bool haveScript = false;
  bool viewScriptBox = false;
  bool bScriptBtn = false;
  std::string scriptViewLang;
  std::uint32_t defaultVolume = 100;
  std::string etcData;
  std::uint32_t lenOfFvlToFile = 25165824;
  std::unique_ptr<SectionList> sections = std::make_unique<SectionList>();

  // Hooks; the page engine's settings answer them from the open content package.
  virtual bool isMobile() const { return false; }
  virtual bool iszpkPC() const { return false; }
  bool isLoadControls(bool isVideo) const;
  virtual std::string pcGetURL(const std::string& url) const { return url; }
  virtual rt::URLRequest pcGetRequest(const std::string& url) const;
  virtual double lengthOfZPK(const std::string& /*url*/) const { return 0; }
  virtual std::vector<std::uint8_t> loadZPK(const std::string& /*url*/) const { return {}; }
  virtual MediaTempFilePtr zpkTempFile(const std::string& /*url*/) const { return nullptr; }
  virtual void showCursor() {}
  virtual void hideCursor() {}
  // A settings object of the receiver's own kind with every value copied.
  virtual PlayerConfigPtr clone() const;
  // Sets every per-player value from `from`; the sections are copied as new points.
  virtual void copy(const PlayerConfig& from);

protected:
  // A fresh object of the receiver's kind with its defaults (clone fills it).
  virtual PlayerConfigPtr makeEmpty() const { return std::make_shared<PlayerConfig>(); }
};

}  // namespace vela
