/*
 * Builds the player controls' whole look out of vector drawing calls and text fields. Icon
 * functions draw at fixed coordinates in a colour passed to them, look() wraps such a drawing in a
 * named container, and further builders add label clips, popup panels and toggles.
 * PlayerSkin::make runs them in turn and hangs the results on one root sprite. The names are the
 * contract: a control finds its parts by dotted path, as ScriptBox does with
 * "subtitle_box._btnEng.btn_off", so a part renamed here must be renamed there as well.
 */
#include "vela/widgets/mplayer/PlayerSkin.h"

#include <cmath>
#include <functional>
#include <string>

#include "rt/display/Shape.h"
#include "rt/text/TextField.h"
#include "vela/widgets/mplayer/FrameClip.h"

namespace vela {

namespace {

using Draw = std::function<void(rt::Graphics&, std::uint32_t)>;

constexpr std::uint32_t INK = 0x3A3A3A;     // icons on the light bar
constexpr std::uint32_t ACCENT = 0xE0702A;  // over looks and "on" marks
constexpr std::uint32_t DIM = 0xB0B0B0;     // disabled looks
// The icon functions below use literal coordinates for a 44 px side, so changing BUTTON resizes
// the pointer area and the highlight but leaves the drawings where they are.
constexpr double B = PlayerSkin::BUTTON;

// Every part starts here, because the name is what later lookups go by.
rt::SpritePtr named(const std::string& name) {
  auto s = rt::make<rt::Sprite>();
  s->setName(name);
  return s;
}

// A look: a container holding one vector shape; a transparent square takes the pointer.
rt::SpritePtr look(const std::string& name, double w, double h, const Draw& draw, std::uint32_t colour,
                   bool highlight = false) {
  // The shape is filled back to front: the transparent area first, then the optional highlight,
  // then the icon. The first rectangle spans the full w x h, so looks of one size keep the same
  // extent however small their icon is.
  auto s = named(name);
  auto shape = rt::make<rt::Shape>();
  auto& g = shape->graphics();
  g.beginFill(0xFFFFFF, 0);
  g.drawRect(0, 0, w, h);
  g.endFill();
  if (highlight) {
    g.beginFill(0xFFFFFF, 0.55);
    g.drawRoundRect(2, 2, w - 4, h - 4, 10);
    g.endFill();
  }
  draw(g, colour);
  s->addChild(shape);
  return s;
}

// Makes a one-line text that grows with its content from the left and ignores the pointer, so the
// button or entry around it gets the press. Format and auto-size are set before the text, ready
// for centreText to measure the field.
std::shared_ptr<rt::TextField> label(const std::string& text, double size, std::uint32_t colour, bool bold = true) {
  auto t = rt::make<rt::TextField>();
  rt::TextFieldFormat f;
  f.font = "Roboto";
  f.size = size;
  f.color = colour;
  f.bold = bold;
  t->setDefaultTextFormat(f);
  t->setMultiline(false);
  t->setAutoSize(rt::TextFieldAutoSize::Left);
  t->setText(text);
  t->setMouseEnabled(false);
  return t;
}

// A centred text inside a w x h look.
void centreText(rt::DisplayObjectContainer& in, const std::shared_ptr<rt::TextField>& t, double w, double h) {
  // Measures the field, so the text must already be set. Rounding keeps it on whole pixels: a
  // field 25 wide in a 44 wide look gives 9.5, placed at 10.
  t->setPosition(std::round((w - t->fieldWidth()) / 2), std::round((h - t->fieldHeight()) / 2));
  in.addChild(t);
}

// Adds a triangle to the fill the caller has begun; the caller also ends it. The path returns to
// its first point, so the contour is closed.
void tri(rt::Graphics& g, double x0, double y0, double x1, double y1, double x2, double y2) {
  g.moveTo(x0, y0);
  g.lineTo(x1, y1);
  g.lineTo(x2, y2);
  g.lineTo(x0, y0);
}

// --- icons, drawn for a 44 x 44 button
void playIcon(rt::Graphics& g, std::uint32_t c) {
  g.beginFill(c);
  tri(g, 16, 12, 16, 32, 32, 22);
  g.endFill();
}
void pauseIcon(rt::Graphics& g, std::uint32_t c) {
  g.beginFill(c);
  g.drawRect(14, 12, 6, 20);
  g.drawRect(24, 12, 6, 20);
  g.endFill();
}
// Draws four corner brackets. Outward, each bend sits on an outer point such as (12, 12) with arms
// running 7 px towards the middle. Inward, the signs flip and the bend moves in by k: for x = 12,
// sx is -1 and cx is 19, so the bend is at (19, 19) and its arms reach back to 12.
void corners(rt::Graphics& g, std::uint32_t c, bool inward) {
  g.lineStyle(3, c, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Square);
  const double a = 12, b = 32, k = 7;
  for (double x : {a, b})
    for (double y : {a, b}) {
      const double sx = (x == a ? 1 : -1) * (inward ? -1 : 1), sy = (y == a ? 1 : -1) * (inward ? -1 : 1);
      const double cx = inward ? x - sx * k : x, cy = inward ? y - sy * k : y;
      g.moveTo(cx + sx * k, cy);
      g.lineTo(cx, cy);
      g.lineTo(cx, cy + sy * k);
    }
  // The line style stays in force until it is dropped, so each stroked icon ends by clearing it.
  g.noLine();
}
void fullIcon(rt::Graphics& g, std::uint32_t c) { corners(g, c, false); }
void fullOffIcon(rt::Graphics& g, std::uint32_t c) { corners(g, c, true); }
// Both popup icons share the window frame: small adds a little pane at the lower right, otherwise
// a solid title bar is drawn across the top.
void windowIcon(rt::Graphics& g, std::uint32_t c, bool small) {
  g.lineStyle(2.5, c);
  g.drawRect(10, 13, 24, 18);
  g.noLine();
  g.beginFill(c);
  if (small) g.drawRect(21, 22, 11, 7);
  else g.drawRect(10, 13, 24, 4);
  g.endFill();
}
void popupIcon(rt::Graphics& g, std::uint32_t c) { windowIcon(g, c, true); }
void popupOffIcon(rt::Graphics& g, std::uint32_t c) { windowIcon(g, c, false); }
void closeIcon(rt::Graphics& g, std::uint32_t c) {
  g.lineStyle(3.5, c);
  g.moveTo(14, 14);
  g.lineTo(30, 30);
  g.moveTo(30, 14);
  g.lineTo(14, 30);
  g.noLine();
}
void subtitleIcon(rt::Graphics& g, std::uint32_t c) {
  g.lineStyle(2.5, c);
  g.drawRoundRect(9, 12, 26, 20, 5);
  g.moveTo(14, 24);
  g.lineTo(22, 24);
  g.moveTo(25, 24);
  g.lineTo(30, 24);
  g.moveTo(14, 28);
  g.lineTo(30, 28);
  g.noLine();
}
void autoIcon(rt::Graphics& g, std::uint32_t c, bool on) {
  // A page with a turning arrow; filled when the page turns by itself.
  g.lineStyle(2.5, c);
  // The tint belongs to the page alone, so the fill is ended before the arrow's line is drawn.
  if (on) g.beginFill(c, 0.35);
  g.drawRect(11, 11, 16, 22);
  if (on) g.endFill();
  g.moveTo(22, 22);
  g.lineTo(34, 22);
  // Dropping the line here leaves the arrowhead a plain filled triangle with its tip at x = 39.
  g.noLine();
  g.beginFill(c);
  tri(g, 34, 17, 34, 27, 39, 22);
  g.endFill();
}
// The body ends at x = 23, which leaves the right side of the button free for the sound waves or
// the mute cross.
void speaker(rt::Graphics& g, std::uint32_t c) {
  g.beginFill(c);
  g.moveTo(10, 18);
  g.lineTo(16, 18);
  g.lineTo(23, 12);
  g.lineTo(23, 32);
  g.lineTo(16, 26);
  g.lineTo(10, 26);
  g.lineTo(10, 18);
  g.endFill();
}
void volumeIcon(rt::Graphics& g, std::uint32_t c) {
  speaker(g, c);
  g.lineStyle(2.5, c);
  g.moveTo(27, 17);
  g.curveTo(31, 22, 27, 27);
  g.moveTo(30, 13);
  g.curveTo(37, 22, 30, 31);
  g.noLine();
}
void muteIcon(rt::Graphics& g, std::uint32_t c) {
  speaker(g, c);
  // The cross is red in the normal look, whatever colour the speaker has, but follows the accent
  // in the over look so that the whole icon lights up.
  g.lineStyle(2.5, ACCENT == c ? c : 0xC0392B);
  g.moveTo(27, 17);
  g.lineTo(36, 27);
  g.moveTo(36, 17);
  g.lineTo(27, 27);
  g.noLine();
}

// --- centre buttons: a dark disc with a white sign, 72 x 72
void disc(rt::Graphics& g, std::uint32_t ring) {
  // Radius 33 plus half of the 3 px line reaches 34.5 from the centre at 36, so the ring stays
  // inside the 72 px square.
  g.lineStyle(3, ring, 0.9);
  g.beginFill(0x000000, 0.55);
  g.drawCircle(36, 36, 33);
  g.endFill();
  g.noLine();
}
// Turns a sign into a Draw for look(): the colour argument goes to the ring, while the sign stays
// white. The sign is captured by value because the returned function outlives this call's
// parameter.
Draw centre(std::function<void(rt::Graphics&)> sign) {
  return [sign](rt::Graphics& g, std::uint32_t ring) {
    disc(g, ring);
    sign(g);
  };
}
void bigPlay(rt::Graphics& g) {
  g.beginFill(0xFFFFFF);
  tri(g, 28, 20, 28, 52, 53, 36);
  g.endFill();
}
void bigReplay(rt::Graphics& g) {
  // Three quarter curves run from the right through the bottom and left up to (36, 22). The open
  // quarter is where the arrowhead goes, and with no caps the stroke ends flush at the arrowhead's
  // base.
  g.lineStyle(5, 0xFFFFFF, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::None);
  g.moveTo(50, 36);
  g.curveTo(50, 50, 36, 50);
  g.curveTo(22, 50, 22, 36);
  g.curveTo(22, 22, 36, 22);
  g.noLine();
  g.beginFill(0xFFFFFF);
  tri(g, 36, 14, 46, 22, 36, 30);
  g.endFill();
}
void bigNext(rt::Graphics& g) {
  g.beginFill(0xFFFFFF);
  tri(g, 24, 20, 24, 52, 46, 36);
  g.drawRect(46, 20, 6, 32);
  g.endFill();
}

// The over flag chooses both the accent colour and the white highlight, so normal and over looks
// differ in nothing else.
rt::SpritePtr barButton(const std::string& name, const Draw& icon, bool over) {
  return look(name, B, B, icon, over ? ACCENT : INK, over);
}

// A label clip of texts, one frame per label.
std::shared_ptr<FrameClip> labelClip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& frames,
                                     double w, double h, double size, std::uint32_t colour) {
  // Every frame is a sprite of its own with the text already centred in w x h, so changing the
  // label needs no new layout.
  auto clip = rt::make<FrameClip>();
  clip->setName(name);
  for (const auto& [lab, text] : frames) {
    auto frame = rt::make<rt::Sprite>();
    centreText(*frame, label(text, size, colour), w, h);
    clip->addFrame(lab, frame);
  }
  return clip;
}

// Each pair is a frame label and the text shown for it. The labels also give the popup entries
// their names, so they are more than captions.
const std::vector<std::pair<std::string, std::string>> SPEEDS = {
    {"x8", "0.8x"}, {"x10", "1.0x"}, {"x12", "1.2x"}, {"x15", "1.5x"}, {"x20", "2.0x"}};
const std::vector<std::pair<std::string, std::string>> LANGS = {{"All", "All"}, {"Kor", "Kor"}, {"Eng", "Eng"}};

rt::SpritePtr labelButton(const std::string& name, const std::string& clipName,
                          const std::vector<std::pair<std::string, std::string>>& frames, bool over) {
  // The draw function is empty because the label clip added next takes the icon's place; look()
  // still supplies the pointer area and the highlight.
  auto s = look(name, B, B, [](rt::Graphics&, std::uint32_t) {}, INK, over);
  s->addChild(labelClip(clipName, frames, B, B, 13, over ? ACCENT : INK));
  return s;
}

// A popup panel: a dark rounded panel with a title label clip and one entry per choice.
rt::SpritePtr choicePopup(const std::string& name, const std::string& clipName, const std::string& prefix,
                          const std::vector<std::pair<std::string, std::string>>& frames,
                          const std::function<std::string(const std::string&)>& entryOf) {
  // Frames must not be empty, since size() - 1 is unsigned. Five speeds give a panel of 30 + 36 *
  // 4 + 4 = 178 px, three languages one of 106 px.
  constexpr double W = PlayerSkin::POPUP_ENTRY_WIDTH, H = PlayerSkin::POPUP_ENTRY_HEIGHT, TITLE = 30;
  auto panel = named(name);
  // Room for every entry but one: the popup never offers the current value.
  const double height = TITLE + H * (frames.size() - 1) + 4;
  panel->graphics().beginFill(0x202020, 0.92);
  panel->graphics().drawRoundRect(0, 0, W, height, 12);
  panel->graphics().endFill();
  auto title = labelClip(clipName, frames, W, TITLE, 12, ACCENT);
  panel->addChild(title);
  double y = TITLE;
  // An entry is made for every frame, the current value included, so the stack is one entry taller
  // than the panel: the fifth speed starts at y = 174. Whoever shows the popup has to hide the
  // current entry and close up the rest.
  for (const auto& [lab, text] : frames) {
    auto entry = named(prefix + entryOf(lab));
    entry->graphics().beginFill(0xFFFFFF, 0.08);
    entry->graphics().drawRoundRect(4, 2, W - 8, H - 4, 8);
    entry->graphics().endFill();
    centreText(*entry, label(text, 15, 0xFFFFFF), W, H);
    entry->setButtonMode(true);
    // With its children closed to the pointer, the entry itself is the target of a click.
    entry->setMouseChildren(false);
    entry->setY(y);
    panel->addChild(entry);
    y += H;
  }
  return panel;
}

// A marker look: a container holding one vector shape.
rt::SpritePtr marker(const std::string& name, const std::function<void(rt::Graphics&)>& draw) {
  auto s = named(name);
  auto shape = rt::make<rt::Shape>();
  draw(shape->graphics());
  s->addChild(shape);
  return s;
}

rt::SpritePtr toggleLook(const std::string& name, const std::string& text, std::uint32_t fill, double fillAlpha,
                         std::uint32_t ink) {
  constexpr double W = PlayerSkin::TOGGLE_WIDTH, H = PlayerSkin::TOGGLE_HEIGHT;
  auto s = named(name);
  auto shape = rt::make<rt::Shape>();
  // The rectangle is inset by half the 1.5 px line, so the outline's outer edge falls exactly on
  // the 40 x 30 size.
  shape->graphics().lineStyle(1.5, ink, 0.9);
  shape->graphics().beginFill(fill, fillAlpha);
  shape->graphics().drawRoundRect(0.75, 0.75, W - 1.5, H - 1.5, 8);
  shape->graphics().endFill();
  s->addChild(shape);
  centreText(*s, label(text, 13, ink), W, H);
  return s;
}

// A sub toggle has its own colours and no "btn_disable" look. ScriptBox requires that look for the
// two language toggles but not for this one.
rt::SpritePtr toggle(const std::string& name, const std::string& text, bool sub) {
  auto t = named(name);
  t->addChild(toggleLook("btn_off", text, sub ? 0x2E86C1 : 0xFFFFFF, sub ? 0.9 : 0.85, sub ? 0xFFFFFF : 0x202020));
  t->addChild(toggleLook("btn_on", text, ACCENT, 0.95, 0xFFFFFF));
  if (!sub) t->addChild(toggleLook("btn_disable", text, 0x000000, 0.35, 0x9A9A9A));
  return t;
}

}  // namespace

// Returns a detached tree owned by the caller. Parts are moved out of it rather than copied, so
// one skin can furnish only one set of controls.
std::shared_ptr<rt::Sprite> PlayerSkin::make() {
  auto skin = named("player_skin");
  auto add = [&](const rt::DisplayObjectPtr& o) { skin->addChild(o); };

  // Centre buttons and the loading sign.
  const double C = CENTER_BUTTON;
  add(look("_playbtn", C, C, centre(bigPlay), 0xFFFFFF));
  add(look("_playbtn_on", C, C, centre(bigPlay), ACCENT));
  add(look("_replay", C, C, centre(bigReplay), 0xFFFFFF));
  add(look("_replay_on", C, C, centre(bigReplay), ACCENT));
  add(look("_next", C, C, centre(bigNext), 0xFFFFFF));
  add(look("_next_on", C, C, centre(bigNext), ACCENT));
  // Eight dots run clockwise from the top, (36, 12), each more opaque than the last, from 0.25 to
  // 0.88, which gives the ring a direction. The colour argument is unused, hence the 0.
  add(look("_loading", C, C, [](rt::Graphics& g, std::uint32_t) {
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4;
      g.beginFill(0xFFFFFF, 0.25 + 0.09 * i);
      g.drawCircle(36 + 24 * std::sin(a), 36 - 24 * std::cos(a), 5);
      g.endFill();
    }
  }, 0));

  // Bar buttons: up, over, disabled (and toggled looks).
  auto trio = [&](const std::string& n, const Draw& icon) {
    add(barButton(n, icon, false));
    add(barButton(n + "_on", icon, true));
    add(look(n + "_dis", B, B, icon, DIM));
  };
  trio("_btnplay", playIcon);
  trio("_btnpause", pauseIcon);
  add(barButton("_btnfullscreen", fullIcon, false));
  add(barButton("_btnfullscreen_on", fullIcon, true));
  add(barButton("_btnfullscreenoff", fullOffIcon, false));
  add(barButton("_btnfullscreenoff_on", fullOffIcon, true));
  // In "_btnpopup_on_on" the first "_on" belongs to the button's name and the last marks the over
  // look.
  add(barButton("_btnpopup_on", popupIcon, false));
  add(barButton("_btnpopup_on_on", popupIcon, true));
  add(barButton("_btnpopup_off", popupOffIcon, false));
  add(barButton("_btnpopup_off_on", popupOffIcon, true));
  add(barButton("_btnclose", closeIcon, false));
  add(barButton("_btnclose_on", closeIcon, true));
  add(barButton("_btnsubtitle", subtitleIcon, false));
  add(barButton("_btnsubtitle_on", subtitleIcon, true));
  add(barButton("_btnauto", [](rt::Graphics& g, std::uint32_t c) { autoIcon(g, c, false); }, false));
  add(barButton("_btnauto_on", [](rt::Graphics& g, std::uint32_t c) { autoIcon(g, c, false); }, true));
  // The "_down" pair is the switched-on state, drawn with the filled page; "_on" still means over.
  add(barButton("_btnauto_down", [](rt::Graphics& g, std::uint32_t c) { autoIcon(g, c, true); }, false));
  add(barButton("_btnauto_down_on", [](rt::Graphics& g, std::uint32_t c) { autoIcon(g, c, true); }, true));

  // Seek bar: knob, activity markers, time text, section markers.
  auto knob = named("_btn");
  knob->graphics().lineStyle(2, 0xFFFFFF);
  knob->graphics().beginFill(ACCENT);
  // Radius 10 plus half of the 2 px line makes the knob exactly KNOB (22) wide.
  knob->graphics().drawCircle(KNOB / 2, KNOB / 2, KNOB / 2 - 1);
  knob->graphics().endFill();
  add(knob);
  // The marker points down, with its tip at (5, 8), so a control has to offset it by 5 to put the
  // tip on a spot. The colour is captured by value for the returned function.
  auto flag = [](std::uint32_t c) {
    return [c](rt::Graphics& g) {
      g.beginFill(c);
      tri(g, 0, 0, 10, 0, 5, 8);
      g.endFill();
    };
  };
  add(marker("_popup_point", flag(0x2E86C1)));
  add(marker("_used_point", flag(0x9A9A9A)));
  auto time = label("", TIME_TEXT_SIZE, INK, false);
  time->setName("_timer");
  add(time);
  // The diamond spans 14 x 14 and its middle is at (7, 7).
  auto diamond = [](std::uint32_t c) {
    return [c](rt::Graphics& g) {
      g.lineStyle(1.5, 0xFFFFFF);
      g.beginFill(c);
      g.moveTo(7, 0);
      g.lineTo(14, 7);
      g.lineTo(7, 14);
      g.lineTo(0, 7);
      g.lineTo(7, 0);
      g.endFill();
    };
  };
  add(marker("_important_point", diamond(0x5D6D7E)));
  add(marker("_important_point_used", diamond(0x27AE60)));

  // Volume: slider panel, button looks, knob.
  auto vol = named("vol_box");
  vol->graphics().lineStyle(1, 0xBDBDBD);
  vol->graphics().beginFill(0xF4F4F4, 0.95);
  // The half-pixel inset puts the 1 px outline on whole pixels and keeps it within the panel's
  // size.
  vol->graphics().drawRoundRect(0.5, 0.5, VOLUME_WIDTH - 1, VOLUME_HEIGHT - 1, 12);
  vol->graphics().endFill();
  add(vol);
  add(barButton("_volbtn", volumeIcon, false));
  add(barButton("_volbtn_on", volumeIcon, true));
  add(barButton("_mutebtn", muteIcon, false));
  add(barButton("_mutebtn_on", muteIcon, true));
  auto vknob = named("_btn2");
  vknob->graphics().lineStyle(2, 0x368FAE);
  vknob->graphics().beginFill(0xFFFFFF);
  vknob->graphics().drawCircle(10, 10, 9);
  vknob->graphics().endFill();
  add(vknob);

  // Speed and language: popups and buttons with label clips.
  add(choicePopup("speed_box", "_mcSpeed", "_btn", SPEEDS, [](const std::string& l) { return l.substr(1); }));
  add(labelButton("_speedbtn", "_mcSpeed", SPEEDS, false));
  add(labelButton("_speedbtn_on", "_mcSpeed", SPEEDS, true));
  add(choicePopup("lang_box", "_mcLang", "_bt", LANGS, [](const std::string& l) { return l; }));
  add(labelButton("_btnlang", "_mcLang", LANGS, false));
  add(labelButton("_btnlang_on", "_mcLang", LANGS, true));

  // Script strip: background and the language toggles.
  auto strip = named("subtitle_box");
  // The background is a separate child so that ScriptBox can take it out and stretch it without
  // distorting the toggles.
  auto bg = named("_bgBox");
  bg->graphics().beginFill(0x000000, 0.6);
  bg->graphics().drawRect(0, 0, STRIP_WIDTH, STRIP_HEIGHT);
  bg->graphics().endFill();
  strip->addChild(bg);
  // ScriptBox uses "_btnEng" as the toggle for the original line and "_btnKor" for the
  // translation; the "EN" here is only a starting text, replaced once a user language is known.
  strip->addChild(toggle("_btnEng", "KO", false));
  strip->addChild(toggle("_btnKor", "EN", false));
  strip->addChild(toggle("_btnSub", "SUB", true));
  add(strip);

  // Script popup: panel and close button.
  auto pop = named("script_box");
  pop->graphics().beginFill(0x101010, 0.88);
  // Only a starting size: ScriptPopup::resize sets the width and height to fit.
  pop->graphics().drawRect(0, 0, 400, 300);
  pop->graphics().endFill();
  // Here the cross colour comes from the capture and the colour argument is ignored. These looks
  // share their names with the bar's close button and are told apart by the path through
  // "script_box".
  auto closeLook = [](const std::string& n, std::uint32_t c) {
    return look(n, CLOSE_BUTTON, CLOSE_BUTTON, [c](rt::Graphics& g, std::uint32_t) {
      g.lineStyle(3, c);
      g.moveTo(12, 12);
      g.lineTo(28, 28);
      g.moveTo(28, 12);
      g.lineTo(12, 28);
      g.noLine();
    }, 0);
  };
  pop->addChild(closeLook("_btnclose", 0xFFFFFF));
  pop->addChild(closeLook("_btnclose_on", ACCENT));
  add(pop);
  return skin;
}

}  // namespace vela
