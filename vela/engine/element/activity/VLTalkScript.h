#pragma once
// VLTalkScript: one pooled line of a dialogue: the speaker's icon, a balloon in the role's colours
// whose tail points at the icon, the line's text in the balloon, and the learner's icon beside it.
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
class TextFlow;
class SpanElement;
class CompositionArea;
}  // namespace rt

namespace vela {

class VLActivityGroup;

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
  // Translation view: the balloon shows the translation in the current language.
  bool viewTrans() const { return m_viewTrans; }
  void setViewTrans(bool on);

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

  // The laid-out parts, for the box and for the line's own playback.
  rt::Shape& balloon() const { return *m_ballonSpr; }
  rt::Sprite& textLayer() const { return *m_textSpr; }
  rt::Bitmap& roleIcon() const { return *m_icon; }
  rt::Sprite& myIconLayer() const { return *m_sprMY; }

private:
  bool sideB() const { return m_speaker == "B"; }
  void clearContents();
  void layoutRow();
  // The text the balloon shows: the translation in the translation view, else the script.
  std::string shownText() const { return m_viewTrans ? hint() : m_script; }
  void drawBalloon();

  bool m_viewTrans = false;
  rt::ShapePtr m_ballonSpr;
  std::shared_ptr<rt::TextFlow> m_flow;
  std::shared_ptr<rt::SpanElement> m_span;
  std::shared_ptr<rt::CompositionArea> m_controller;
  rt::SpritePtr m_textSpr;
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
  // The balloon as last laid out.
  double m_bx = 0, m_bw = 0, m_bh = 0, m_tailX = 0, m_tailY = 0;
  Json m_hint_langs = Json::object();
  double m_score = -1;
  std::string m_script_user, m_diff;
  rt::Connection m_composed;

  static std::vector<std::shared_ptr<VLTalkScript>>* s_pool;
};

using VLTalkScriptPtr = std::shared_ptr<VLTalkScript>;

}  // namespace vela
