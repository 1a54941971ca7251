#pragma once
// ZETORECORD: the recorder skins' clip, assembled from the application's packaged clips. The
// root (120 x 120 at rest) holds named children:
//  - buttons "btn_rec", "btn_rec_stop", "btn_play", "btn_stop", "btn_upload", "btn_retry", each
//    holding the looks "btn_off" (up), "btn_on" (pressed) and "btn_disable" (disabled);
//  - animations "analysis_ani", "graph_ani", "mc_waiting" and "readygo_ani" (the countdown,
//    which ends on its last frame), each resting on frame 1;
//  - "graph_canvas", the container the pitch curves are drawn into;
//  - the parts of the drawn clip "zetorecord", each a clip of its own that draws only its part:
//    the messages ("msg_ready", "msg_rocrding", "msg_complete", "msg_playing", "msg_excellent",
//    "msg_goodjob", "msg_recg_complete", "msg_tryagain", "msg_error"), "icon_alert",
//    "title_recording", "title_intonation", "line_info", "speach_box", "graph_bg" and
//    "mc_complete" (those the file has);
//  - the text fields "msg_text" and "error_msg", placed at the boxes of the drawing's layers of
//    those names (the result line on the complete message, the error text beside the alert
//    icon).
// The parts, the text fields and the canvas are stacked as the drawing stacks its layers, under
// the buttons and the animations. Every child starts hidden: each skin shows what it uses, and
// may restack them. child() finds any of them by name.
// The compact layout stacks the controls in one square; the wide layout (560 x 200) puts the
// buttons side by side on the left and the messages, titles and graph at their drawn size on
// the right.
#include <memory>
#include <string>
#include <vector>

#include "rt/display/Sprite.h"

namespace rt {
class AnimationClip;
}

namespace vela {

class ZETORECORD : public rt::Sprite {
public:
  static constexpr double WIDTH = 120, HEIGHT = 120;
  static constexpr double WIDE_WIDTH = 560, WIDE_HEIGHT = 200;
  enum class Layout { Compact, Wide };
  static const std::vector<std::string>& buttonNames();
  static const std::vector<std::string>& animationNames();
  static const std::vector<std::string>& partNames();
  static constexpr const char* LOOK_OFF = "btn_off";
  static constexpr const char* LOOK_ON = "btn_on";
  static constexpr const char* LOOK_DISABLE = "btn_disable";

  ZETORECORD();
  // Builds the children (the clips load from the packaged files and show once loaded).
  static std::shared_ptr<ZETORECORD> make(Layout layout = Layout::Compact);
  // Reads the drawing's layers and loads the text fields' font ahead (a book with a speaking
  // page opens), so that the first clip made reads and parses no file and loads no font.
  static void readAhead();

  // A named child (a button, a look inside "btn_x" as "btn_x/btn_off", an animation, a part, a
  // text field, the canvas); none when there is no such child.
  rt::DisplayObjectPtr child(const std::string& name) const;
  std::shared_ptr<rt::AnimationClip> animation(const std::string& name) const;
  // The look of a button: an animation clip showing only that part of the button's file.
  rt::DisplayObjectPtr look(const std::string& button, const std::string& look) const;

private:
  void build(Layout layout);
};

}  // namespace vela
