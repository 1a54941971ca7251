#pragma once
// ITalkScriptBox: what a dialogue line reads of the box that holds it: the role looks and the
// hint look, the learner's icon, the paddings and gaps, the margins and styles of the balloon's
// text, the restack call, the state of the dialogue a tap looks at, the reports of the line's
// plays, and the page the line's audio and the speaking element belong to.
#include <memory>
#include <string>
#include <vector>

#include "rt/display/BitmapData.h"

namespace vela {

class VLTalkConfig;
class VLTalkScript;
class VLPage;
class VLStyle;

struct TalkMargins {
  double left = 0, right = 0, top = 0, bottom = 0;
};

// The box's text styles a line formats its text with: the box's own style, its focused and
// activity-word styles, and the Korean (translation) counterparts of the three.
enum class TalkStyle { Base, Focused, Activity, Kor, FocusedKor, ActivityKor };

class ITalkScriptBox {
public:
  // What a tap on a line's balloon does (the box's "ballonClick" setting): play the line's
  // audio, nothing, or the learner's recording; the _TOGGLE forms also switch the translation
  // view.
  static constexpr int PLAY_ORG = 0;
  static constexpr int PLAY_NONE = 1;
  static constexpr int PLAY_RECORD = 2;
  static constexpr int PLAY_ORG_TOGGLE = 3;
  static constexpr int PLAY_NONE_TOGGLE = 4;
  static constexpr int PLAY_RECORD_TOGGLE = 5;

  virtual ~ITalkScriptBox() = default;
  virtual const VLTalkConfig& cfgA() const = 0;
  virtual const VLTalkConfig& cfgB() const = 0;
  // The look of the hint row under each balloon; none when the box was made without one.
  virtual const VLTalkConfig* cfgHint() const = 0;
  // The learner's icon, or none.
  virtual rt::BitmapDataPtr myIconData() const = 0;
  virtual double paddingLR() const = 0;
  virtual double paddingTB() const = 0;
  virtual double gapIcon() const = 0;
  virtual double roundR() const = 0;
  // The margins of the box's style: the balloon's inner margins around the text.
  virtual TalkMargins scriptMargins() const = 0;
  // Stacks the visible lines by their heights after a line's layout or visibility changed.
  virtual void updateScript() = 0;

  // One of the box's text styles; none when the box has no such style.
  virtual std::shared_ptr<VLStyle> talkStyle(TalkStyle which) const = 0;

  // A play of the line's audio that reports its end has ended (finished, or failed to load).
  virtual void scriptPlayComplete(VLTalkScript& line) = 0;
  // A tap outside a dialogue starts a play of the line: focus it and scroll to it, animated.
  virtual void setFocusByScript(VLTalkScript& line) = 0;
  // Whether the box is playing a dialogue, the index of its current line, and the play type
  // ("", "a", "b" or "all").
  virtual bool isPlaying() const = 0;
  virtual int playIdx() const = 0;
  virtual std::string playType() const = 0;
  // The box's lines in order.
  virtual const std::vector<std::shared_ptr<VLTalkScript>>& scripts() const = 0;
  // The "ballonClick" setting (PLAY_ORG ... PLAY_RECORD_TOGGLE; other values: nothing).
  virtual int ballonClick() const = 0;

  // The page of the box: its speaking element ("activity_record", one of the page's own
  // children) decides whether a tap counts during a dialogue. None when the box has no page.
  virtual VLPage* scriptPage() const = 0;
  // A content URL resolved against the box's page.
  virtual std::string getABSUrl(const std::string& url) const = 0;
};

}  // namespace vela
