#pragma once
// VLConfig: the engine's settings, each with its default. The shell writes its choices before
// the engine starts; the engine's start, the book loader, the view box and media elements
// write a few while it runs; unload() puts the per-book values back to their defaults.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vela/engine/VLBoolean.h"
#include "vela/engine/VLLang.h"
#include "vela/engine/format/RichTextFormat.h"

namespace vela {

class VLConfig {
public:
  static constexpr const char* SCRIPT_KOR = "kor";
  static constexpr const char* SCRIPT_ENG = "eng";
  static constexpr const char* SCRIPT_ENGKOR = "engkor";
  static constexpr const char* SCRIPT_NONE = "none";
  static constexpr std::uint32_t UI_DEFAULT = 0;
  static constexpr std::uint32_t UI_SMALL = 1;

  // --- environment, loading and page turning
  // The learner's identifier (the shell sets it before the engine starts); the media-URL
  // request sends it.
  static inline std::string userID;
  static inline std::string hostURL;
  static inline std::string mediaServer;
  static inline bool bModifyMediaURL = false;
  // The two words around the minute in the media-URL service's request digest; they must be
  // the service's own. The shell sets them from its settings; these are the defaults. Kept out
  // of traces and logs.
  static constexpr const char* DEFAULT_MEDIA_SIGN_HEAD = "parloMed";
  static constexpr const char* DEFAULT_MEDIA_SIGN_TAIL = "streamKey";
  static inline std::string mediaSignHead = DEFAULT_MEDIA_SIGN_HEAD;
  static inline std::string mediaSignTail = DEFAULT_MEDIA_SIGN_TAIL;
  static inline bool isZPKFormat = false;
  static inline bool bResetFlip = false;
  static inline bool isPartialLoad = false;
  static inline double viewRatio = -1;
  static inline bool useRecorder = true;

  // --- fonts and languages
  // The one default rich-text format of the run, made on the first read.
  static const std::shared_ptr<RichTextFormat>& defaultFormat();
  static inline bool useDeviceFonts = false;
  static inline std::optional<std::map<std::string, std::string>> fontMap;
  static inline std::string defaultFont_eng;
  static inline std::string lang = "kr";
  // Readers use the current language's code directly, so the run starts with an English
  // entry as the current language and in the list; the shell replaces both.
  static inline std::vector<VLLangPtr> multiLangs = {std::make_shared<VLLang>("en", "English", "Roboto")};
  static inline VLLangPtr currentLang = multiLangs.front();
  static inline std::string scriptLanguage = SCRIPT_ENG;

  // --- recorder
  static inline std::uint32_t redorderType = 0;  // VLRecord.TYPE_TALSEN
  static inline std::uint32_t recorderUI = UI_DEFAULT;
  static inline bool recorderAutoUpload = false;
  static inline std::int32_t recorderGain = 60;
  static inline std::int32_t recorderGain_record = 100;
  static inline std::int32_t recorderRate = 16;
  static inline std::int32_t recorderRate_record = 22;
  static inline std::int32_t recorderPauseLengthWord = 40;
  static inline std::int32_t recorderpauseLengthSentence = 100;
  static inline std::int32_t recorderTimeOver_rec = 12000;
  static inline std::int32_t recorderGraphColor_record = 0xE3381C;
  static inline std::int32_t recorderGraphColor_standard = 0x5FABDC;
  static inline double myRecordVolume = 1;
  static inline std::int32_t recorderModelType = -1;
  static inline std::int32_t recorderTimeOver = -1;
  static inline std::int32_t recorderThreshold = -1;
  static inline std::int32_t recorderCntOfSuccess = -1;
  static inline std::int32_t userPlayCnt = -1;
  static inline std::int32_t questionPlayCnt = -1;
  static inline std::optional<VLBoolean> recorderSuccess;
  static inline std::optional<VLBoolean> recorderViewGraph;
  static inline std::int32_t recorderTopPoint = -1;
  static inline std::int32_t recorderMiddlePoint = -1;

  // --- letter tracing
  static inline std::uint32_t drawingThick = 1;
  static inline std::uint32_t drawingColor = 0x000000;
  static inline std::uint32_t drawingRadius = 5;
  static inline std::uint32_t drawingCircleThick = 0;
  static inline std::uint32_t drawingCircleLine = 0x10ACC5;
  static inline std::uint32_t drawingCircleBG = 0x10ACC5;
  static inline std::uint32_t drawingArrowColor = 0xFF00CC;
  static inline bool drawingShowArrow = false;

  // --- scroll bars
  static inline std::int32_t SBAR_COLOR = 0x666666;
  static inline std::int32_t SBAR_THICK = 5;
  static inline std::vector<double> SBAR_ALPHAS = {0.4, 0.7, 1};
  static inline std::vector<std::int32_t> SBAR_RATIOS = {63, 127, 255};

  // --- media, scripts and answers
  static inline std::int32_t typeOfPosByMouse = -1;
  static inline std::int32_t scriptRepeatCnt = 0;
  static inline bool bPlayEndFlip = false;
  static inline bool bSaveFirstUserInput = false;
  static inline bool bViewCorrectAnswer = false;
  static inline bool setQNum = false;
  static inline std::uint32_t correctTextColor_eng = 0xFF0000;
  static inline std::uint32_t correctTextColor_kor = 0xFF3300;
  static inline bool bStopOtherMCSound = false;
  static inline bool mcUseClick = false;
  static inline std::vector<std::uint32_t> randomBgColors = {0x118ACB, 0x57A5C4, 0x3C698A, 0x00AEEF, 0x006890};
  static inline double explanationAlpha = -1;
  static inline std::uint32_t extraLenForSA = 0;
  static inline std::string extraCharForSA = " ";
  static inline std::int32_t readWaitTime = -1;
  static inline bool isAboriginalSerif = false;
  static inline std::uint32_t characterType = 0;
  static inline std::uint32_t characterWidth = 0;
  static inline std::uint32_t characterHeight = 0;
  static inline bool characterPreventDrag = false;
  static inline bool talkUseMoreInfo = false;
  static inline std::int32_t talkBlinkTime = 0;
  static inline bool bActiveKeyboardDoneKey = false;
  static inline bool puzzleSameWidth_def = false;

  // Resets the sixteen per-book settings; nothing else changes.
  static void unload();

private:
  static inline std::shared_ptr<RichTextFormat> s_defaultFormat;
};

}  // namespace vela
