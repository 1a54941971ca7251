#pragma once
// VLTalkScript: one pooled line of a dialogue: the speaker's icon, a balloon in the role's colours
// whose tail points at the icon, the line's text in the balloon, and the learner's icon beside it.
// A line made while VLConfig::talkUseMoreInfo is on also has a hint row: a box under the balloon
// with the hint look's icon and the line's translation in the current language.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/display/Bitmap.h"
#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/element/activity/ITalkScriptBox.h"

namespace rt {
class Event;
class Stage;
class Timer;
class Sound;
class SoundChannel;
struct TextFormat;
class TextFlow;
class SpanElement;
class CompositionArea;
}  // namespace rt

namespace vela {

class VLActivityGroup;
class SoundCache;

class VLTalkScript : public rt::Sprite {
public:
  static constexpr const char* ACTIVITY_STYLE_NAME = "activityTalk";
  static constexpr const char* NOT_RECGNIZE = "인식실패";
  // A text narrower than this is not laid out.
  static constexpr double MIN_TEXT_WIDTH = 12;

  VLTalkScript();
  ~VLTalkScript() override;

  // The line record of a dialogue group ("speaker", "script", "mp3", "pronounce", "hint"), or
  // none when the group holds no usable line.
  static std::optional<Json> group2obj(const VLActivityGroup& group);
  static std::shared_ptr<VLTalkScript> getInstance(ITalkScriptBox* box);
  static void returnInstance(const std::shared_ptr<VLTalkScript>& line);
  // Drops the idle lines of the pool: a line keeps the hint row it was made with (or its lack),
  // so after a change of VLConfig::talkUseMoreInfo the next lines are made afresh.
  static void clearPool();

  void setup(const Json& record);
  // Lays the line out for the width of the box's content.
  void load(double width);
  void resize(double width);
  // Balloon row plus hint row; 0 while the line is not laid out.
  double getHeight() const { return m_height + m_height_hint; }
  void setFocus(bool focused);
  void setCheck(bool on) {
    if (!on) setFocus(false);
  }
  bool focused() const { return m_focused; }
  void setLineVisible(bool v);
  void viewText(bool v);
  // Translation view: the balloon shows the translation in the current language. A line with a
  // hint row shows the translation there and never switches the view.
  bool viewTrans() const { return m_viewTrans; }
  void setViewTrans(bool on);
  // Whether the line was made with the hint row's parts.
  bool hasHintRow() const { return m_flow_hint != nullptr; }

  const std::string& speaker() const { return m_speaker; }
  const std::string& script() const { return m_script; }
  const std::string& pronounce() const { return m_pronounce; }
  const std::string& mp3() const { return m_mp3; }
  // The translation in the current language; empty when there is none.
  std::string hint() const;
  double score() const { return m_score; }
  // The learner's score for the line, kept with the recording (-1: none).
  void setScore(double s) { m_score = s; }
  const std::string& diff() const { return m_diff; }
  double width() const { return m_width; }
  bool isLoaded() const { return m_isLoaded; }
  ITalkScriptBox* box() const { return m_box; }

  // --- text
  // The formats of the line's flow and of its brace spans for a base, a flow and an activity
  // format: the flow takes the flow format with no margins, insets of 5, and the base's line
  // height, indent and family, aligned left; the spans take the activity format with no margins
  // or insets, style name "activityTalk", the base's family and the flow's size.
  static rt::TextFormat flowFormat(const rt::TextFormat& base, const rt::TextFormat& flow);
  static rt::TextFormat activityFormat(const rt::TextFormat& base, const rt::TextFormat& flowFmt,
                                       const rt::TextFormat& activity);
  // Builds text into flow: one paragraph per line of the text ("\r\n", "\n\r" and "\r" are line
  // breaks), an empty line holding one space, lines after the first with a top margin of 0.48
  // times the flow's font size, and every run from "{" to the next "}" a span in the activity
  // format without its braces.
  static void buildText(rt::TextFlow& flow, const std::string& text, const rt::TextFormat& flowFmt,
                        const rt::TextFormat& activityFmt);
  // Shows a recognised text in place of the script: empty to go back, NOT_RECGNIZE, or what a
  // recogniser heard (its difference marks against the script become diff()).
  void setScriptUser(const std::string& text);
  const std::string& scriptUser() const { return m_script_user; }
  // The words of the recognised text u that are not among the words of the reference r, marked
  // red; r itself when the two say the same; empty when either is empty.
  static std::string checkDifferent(const std::string& r, const std::string& u);

  // --- audio
  // Plays the line's audio; its end is reported to the box (callPlayComplete), else calls
  // callBack. False when it cannot start (no box, off the stage, no audio URL).
  bool playSound(bool callPlayComplete = true, std::function<void()> callBack = nullptr);
  // Stops the line's audio and the learner's recording; a stopped play is not reported.
  void stopAllSound();
  bool isPlayingSound() const { return m_bPlaySound; }

  // --- the learner's recording
  // Plays the stored recording; false when there is none.
  bool playMySound();
  bool isPlayingMySound() const { return m_channel_my != nullptr; }
  // Stores the learner's recording (the recorder's sample bytes, copied; none to empty it) and
  // score; the text layer's visibility follows viewText when a recording is given.
  void setMYData(const std::vector<std::uint8_t>* data, double score, bool viewText = true);
  const std::vector<std::uint8_t>& myData() const { return m_data_my; }
  // A dialogue starts from its first line: the learner icon is hidden.
  void playStarted();
  // A dialogue of the play type ("", "a", "b", "all") ended: the learner icon shows on the
  // learner's lines that hold a recording.
  void playEnded(const std::string& playType);
  // Focus off, sounds stopped, learner icon hidden; clearRecord also drops the score and the
  // recording.
  void initMe(bool clearRecord);
  // Answers one request of the replay's generated sound from the read position, in the frame
  // layout of the recorder type (VLConfig::redorderType); 16-bit samples are scaled by
  // VLConfig::myRecordVolume and kept within [-1, 1].
  void writeMySamples(std::vector<float>& out);

  // The object blinking now (the role icon or the learner icon), or none.
  rt::DisplayObject* blinkObject() const { return m_blinkObj.get(); }

  // The laid-out parts, for the box and for the line's own playback.
  rt::Shape& balloon() const { return *m_ballonSpr; }
  rt::Sprite& textLayer() const { return *m_textSpr; }
  rt::Bitmap& roleIcon() const { return *m_icon; }
  rt::Sprite& myIconLayer() const { return *m_sprMY; }
  // The hint row's text layer and icon; none in a line made without the hint row.
  rt::Sprite* hintTextLayer() const { return m_textSpr_hint.get(); }
  rt::Bitmap* hintIcon() const { return m_icon_hint.get(); }
  rt::TextFlow* hintFlow() const { return m_flow_hint.get(); }

protected:
  void onStageChanged(rt::Stage* stage) override;

private:
  struct Formats;
  // The flow and brace-span formats of the present focus, in the Korean styles (the translation
  // view, the hint row) or the box's own; the recognised text takes the box's normal look.
  Formats formats(bool korean) const;
  void buildShownText();
  // Gives the flow's format and the formats of its brace spans the present focus, and
  // recomposes it; false when nothing needed composing.
  bool restyle(rt::TextFlow& flow, const Formats& f);
  // Margins of the Korean style (the box's own without one), as whole non-negative numbers.
  TalkMargins korMargins() const;
  double middleScore() const;
  // Audio.
  void loadAndPlay();
  void startPlay();
  void playEnd();
  void stopMySound();
  void myEnd();
  // Stops the line's audio and forgets its sound entry.
  void dropSound();
  // Taps and blink.
  void onTap(rt::Event& e);
  bool tapCountsDuringPlay() const;
  void blink(const std::shared_ptr<rt::DisplayObject>& o);
  void stopBlink();

  bool sideB() const { return m_speaker == "B"; }
  void clearContents();
  void layoutRow();
  // The text the balloon shows: the translation in the translation view, else the script.
  std::string shownText() const { return m_viewTrans ? hint() : m_script; }
  void drawBalloon();
  // The hint text is composed: the hint box is drawn once the balloon row is laid out too.
  void hintComposed();
  void drawHintBox();

  bool m_viewTrans = false;
  rt::ShapePtr m_ballonSpr;
  std::shared_ptr<rt::TextFlow> m_flow;
  std::shared_ptr<rt::CompositionArea> m_controller;
  rt::SpritePtr m_textSpr;
  // The hint row's text and icon: made only when VLConfig::talkUseMoreInfo is on at construction.
  std::shared_ptr<rt::TextFlow> m_flow_hint;
  std::shared_ptr<rt::CompositionArea> m_controller_hint;
  rt::SpritePtr m_textSpr_hint;
  std::shared_ptr<rt::Bitmap> m_icon_hint;
  std::shared_ptr<rt::Bitmap> m_icon;
  rt::SpritePtr m_sprMY;
  std::shared_ptr<rt::Bitmap> m_iconMY;
  ITalkScriptBox* m_box = nullptr;
  std::string m_speaker, m_script, m_mp3, m_pronounce;
  double m_width = -1;
  double m_height = 0;
  double m_height_hint = 0;
  bool m_isLoaded = false;
  bool m_focused = false;
  bool m_hasText = false;
  // The hint text is laid out for the present load, and its composition is done.
  bool m_hasHintText = false;
  bool m_hintDone = false;
  // The balloon as last laid out.
  double m_bx = 0, m_bw = 0, m_bh = 0, m_tailX = 0, m_tailY = 0;
  Json m_hint_langs = Json::object();
  double m_score = -1;
  std::string m_script_user, m_diff;
  rt::Connection m_composed, m_hintComposed;

  // Audio and the learner's recording.
  std::shared_ptr<SoundCache> m_sound;
  std::shared_ptr<rt::SoundChannel> m_channel;
  rt::Connection m_channelEnd;
  bool m_bPlaySound = false;
  bool m_bCallPlayComplete = true;
  std::function<void()> m_callBackPlayComplete;
  std::uint64_t m_loadGen = 0;  // loads of an older play are ignored
  std::shared_ptr<rt::Sound> m_sound_my;
  rt::Connection m_sampleFeed;
  std::vector<std::uint8_t> m_data_my;
  std::shared_ptr<rt::SoundChannel> m_channel_my;
  rt::Connection m_channelMyEnd;
  std::size_t m_phase = 0;
  // Blink.
  std::shared_ptr<rt::Timer> m_blinkTimer;
  rt::Connection m_blinkTick;
  std::shared_ptr<rt::DisplayObject> m_blinkObj;
  rt::Connection m_tap;

  static std::vector<std::shared_ptr<VLTalkScript>>* s_pool;
};

using VLTalkScriptPtr = std::shared_ptr<VLTalkScript>;

}  // namespace vela
