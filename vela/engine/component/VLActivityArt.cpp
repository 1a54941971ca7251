/*
 * Draws the activity controls in code and hands them out by symbol name. A table maps each name to
 * a maker function, and a lookup runs that maker, so repeated requests to the built-in makers give
 * separate sprites. The makers are built up from small helpers: frames, labels and marks form
 * badges and button looks, and button looks and panels form popups. The table is shared by the
 * whole program and built on first use, so a replaced or withdrawn symbol stays that way until the
 * defaults are restored.
 */
#include "vela/engine/component/VLActivityArt.h"

#include <cmath>
#include <map>

#include "rt/text/TextField.h"

namespace vela {

namespace {

using SpritePtr = std::shared_ptr<rt::Sprite>;

// An invisible rectangle that fixes a drawing's natural size.
void frame(rt::Graphics& g, double w, double h) {
  // The fill has zero alpha, so the rectangle adds extent without showing.
  g.beginFill(0, 0);
  g.drawRect(0, 0, w, h);
  g.endFill();
}

SpritePtr named(const std::string& name) {
  auto s = rt::make<rt::Sprite>();
  s->setName(name);
  return s;
}

// Centres one line of text in a w by h box. The position depends on the measured field size, so
// format, auto-size and text must be set before it.
std::shared_ptr<rt::TextField> label(const std::string& text, double size, std::uint32_t colour, double w, double h) {
  auto t = rt::make<rt::TextField>();
  rt::TextFieldFormat f;
  f.size = size;
  f.color = colour;
  f.bold = true;
  t->setDefaultTextFormat(f);
  t->setMultiline(false);
  t->setAutoSize(rt::TextFieldAutoSize::Left);
  t->setText(text);
  // The label takes no mouse input itself, leaving that to the drawing that holds it.
  t->setMouseEnabled(false);
  t->setPosition(std::round((w - t->fieldWidth()) / 2), std::round((h - t->fieldHeight()) / 2));
  return t;
}

// The points are fractions of a square whose top left corner is x, y. At size 60 from the origin
// the mark runs (13.2, 31.2), (25.2, 43.2), (46.8, 18).
void checkMark(rt::Graphics& g, double x, double y, double size, std::uint32_t colour, double thick) {
  g.lineStyle(thick, colour, 1);
  g.moveTo(x + size * 0.22, y + size * 0.52);
  g.lineTo(x + size * 0.42, y + size * 0.72);
  g.lineTo(x + size * 0.78, y + size * 0.30);
  // Ends the stroke so that shapes drawn later on the same graphics get no outline from it.
  g.noLine();
}

// Leaves a fifth of the square free on each side: at size 60 the strokes run between 12 and 48.
void cross(rt::Graphics& g, double x, double y, double size, std::uint32_t colour, double thick) {
  g.lineStyle(thick, colour, 1);
  g.moveTo(x + size * 0.2, y + size * 0.2);
  g.lineTo(x + size * 0.8, y + size * 0.8);
  g.moveTo(x + size * 0.8, y + size * 0.2);
  g.lineTo(x + size * 0.2, y + size * 0.8);
  g.noLine();
}

// --- choice icons (60 x 60)
constexpr double ICON = 60;

SpritePtr iconCheck() {
  auto s = named("ICON_CHECK");
  rt::Graphics& g = s->graphics();
  frame(g, ICON, ICON);
  g.beginFill(0x2EAA3C);
  // Radius 28 around 30 covers 2 to 58, so the frame is what makes the icon a full 60 wide.
  g.drawCircle(ICON / 2, ICON / 2, 28);
  g.endFill();
  checkMark(g, 0, 0, ICON, 0xFFFFFF, 7);
  return s;
}

SpritePtr iconCorrect() {
  auto s = named("ICON_CORRECT");
  rt::Graphics& g = s->graphics();
  frame(g, ICON, ICON);
  g.lineStyle(8, 0xE53935, 1);
  // No fill is begun here, which leaves the circle as an open ring.
  g.drawCircle(ICON / 2, ICON / 2, 24);
  g.noLine();
  return s;
}

SpritePtr iconWrong() {
  auto s = named("ICON_WRONG");
  rt::Graphics& g = s->graphics();
  frame(g, ICON, ICON);
  cross(g, 0, 0, ICON, 0x1E5AD2, 9);
  return s;
}

// --- badges (40 x 40 parts)
constexpr double BADGE = 40;
constexpr std::uint32_t BADGE_ON = 0xFF8F00;

// The on look is a solid disc with white text; the off look is a white disc with a grey outline
// and dark text.
SpritePtr badgePart(const std::string& name, const std::string& text, bool on) {
  auto s = named(name);
  rt::Graphics& g = s->graphics();
  frame(g, BADGE, BADGE);
  if (on) {
    g.beginFill(BADGE_ON);
  } else {
    g.lineStyle(3, 0x888888, 1);
    g.beginFill(0xFFFFFF);
  }
  g.drawCircle(BADGE / 2, BADGE / 2, 18);
  g.endFill();
  g.noLine();
  s->addChild(label(text, 18, on ? 0xFFFFFF : 0x333333, BADGE, BADGE));
  return s;
}

SpritePtr badgeSet(const std::string& name, bool letters) {
  auto s = named(name);
  const int n = letters ? VLActivityArt::LETTER_PARTS : VLActivityArt::NUMBER_PARTS;
  // Parts count from 1 and are added as off and on pairs, so part i sits at child indexes 2(i - 1)
  // and 2(i - 1) + 1. For letters, i = 3 gives "C". The parts all lie at the same place, so
  // whoever shows the set has to pick the ones to display.
  for (int i = 1; i <= n; ++i) {
    const std::string text = letters ? std::string(1, static_cast<char>('A' + i - 1)) : std::to_string(i);
    s->addChild(badgePart("icon_off_" + std::to_string(i), text, false));
    s->addChild(badgePart("icon_on_" + std::to_string(i), text, true));
  }
  return s;
}

// Unlike the numbered sets this is one finished drawing with no off and on parts.
SpritePtr badgeCheck(const std::string& name, std::uint32_t colour) {
  auto s = named(name);
  rt::Graphics& g = s->graphics();
  frame(g, BADGE, BADGE);
  g.beginFill(colour);
  g.drawCircle(BADGE / 2, BADGE / 2, 18);
  g.endFill();
  checkMark(g, 0, 0, BADGE, 0xFFFFFF, 5);
  return s;
}

// --- buttons: a clip with the looks "btn_off" and "btn_on"
enum class Glyph { None, Check, Arrow, Cross };

SpritePtr look(const std::string& name, double w, double h, std::uint32_t fill, Glyph glyph, const std::string& text) {
  auto s = named(name);
  rt::Graphics& g = s->graphics();
  frame(g, w, h);
  g.beginFill(fill);
  g.drawRoundRect(0, 0, w, h, 14);
  g.endFill();
  // The glyph is drawn in the largest centred square: a 120 by 48 button gives side 48, x 36 and y
  // 0.
  const double side = std::min(w, h);
  const double x = (w - side) / 2, y = (h - side) / 2;
  switch (glyph) {
    case Glyph::Check: checkMark(g, x, y, side, 0xFFFFFF, side / 9); break;
    // The extra tenth on each side adds to the margin that cross keeps itself; with side 48 the
    // strokes run from 12.48 to 35.52.
    case Glyph::Cross: cross(g, x + side * 0.1, y + side * 0.1, side * 0.8, 0xFFFFFF, side / 10); break;
    // Two curves form an open loop from the right over the top and down the left to the bottom,
    // then a filled triangle at the starting end makes the arrow head.
    case Glyph::Arrow:
      g.lineStyle(side / 10, 0xFFFFFF, 1);
      g.moveTo(x + side * 0.75, y + side * 0.35);
      g.curveTo(x + side * 0.5, y + side * 0.1, x + side * 0.28, y + side * 0.38);
      g.curveTo(x + side * 0.15, y + side * 0.75, x + side * 0.55, y + side * 0.8);
      g.noLine();
      g.beginFill(0xFFFFFF);
      g.moveTo(x + side * 0.62, y + side * 0.22);
      g.lineTo(x + side * 0.85, y + side * 0.22);
      g.lineTo(x + side * 0.8, y + side * 0.46);
      g.endFill();
      break;
    case Glyph::None: break;
  }
  // The text size follows the button height, about 20 for a height of 48; the width is not checked
  // against the text.
  if (!text.empty()) s->addChild(label(text, h * 0.42, 0xFFFFFF, w, h));
  return s;
}

// Darker by a quarter: the pressed look.
std::uint32_t darker(std::uint32_t c) {
  // Multiplication and division bind tighter than the shift, so each channel is scaled before it
  // moves back into place and cannot spill into its neighbour. Fractions are dropped: 0x3C9D4E
  // becomes 0x2D753A.
  auto ch = [&](int shift) { return ((c >> shift) & 0xFF) * 3 / 4 << shift; };
  return ch(16) | ch(8) | ch(0);
}

// Both looks have the same size and position and neither is hidden here; btn_on is added last and
// so lies above btn_off until the user of the button switches them.
SpritePtr button(const std::string& name, double w, double h, std::uint32_t fill, Glyph glyph, const std::string& text) {
  auto s = named(name);
  s->addChild(look("btn_off", w, h, fill, glyph, text));
  s->addChild(look("btn_on", w, h, darker(fill), glyph, text));
  return s;
}

// --- result popups (400 x 260 panels)
constexpr double POPUP_W = 400, POPUP_H = 260;

SpritePtr panel(const std::string& name, std::uint32_t fill, std::uint32_t edge, const std::string& title) {
  auto s = named(name);
  rt::Graphics& g = s->graphics();
  g.lineStyle(4, edge, 1);
  g.beginFill(fill);
  g.drawRoundRect(0, 0, POPUP_W, POPUP_H, 24);
  g.endFill();
  g.noLine();
  // The title is centred in the top 120 units only, which keeps it clear of the buttons that
  // popupButton places at 180.
  auto t = label(title, 30, 0x263238, POPUP_W, 120);
  s->addChild(t);
  return s;
}

SpritePtr popupButton(const std::string& name, double x, std::uint32_t fill, const std::string& text) {
  auto b = button(name, 120, 44, fill, Glyph::None, text);
  // A height of 44 from 180 ends at 224, inside the 260 high panel.
  b->setPosition(x, 180);
  return b;
}

SpritePtr resultPopup(const std::string& name, std::uint32_t fill, const std::string& title) {
  auto s = named(name);
  auto p = panel("panel", fill, 0x1565C0, title);
  s->addChild(p);
  // The button is a child of the popup itself, beside the panel, while in RESULT_POPUP_02 the
  // buttons are children of their panels. An x of 140 centres it: (400 - 120) / 2.
  s->addChild(popupButton("btn_home", 140, 0x1565C0, "Home"));
  return s;
}

// Holds two complete panels at the same position, for before and after submitting. Neither is
// hidden here and popup_2 lies on top, so the user of the popup must choose which one shows.
SpritePtr resultPopup02() {
  auto s = named("RESULT_POPUP_02");
  auto before = panel("popup_1", 0xE3F2FD, 0x1565C0, "Submit your answers");
  before->addChild(popupButton("btn_submit", 140, 0x2E7D32, "Submit"));
  auto after = panel("popup_2", 0xE8F5E9, 0x2E7D32, "Submitted");
  // Two buttons of width 120 at 60 and 220 leave margins of 60 and a gap of 40.
  after->addChild(popupButton("btn_result", 60, 0x6A1B9A, "Result"));
  after->addChild(popupButton("btn_home", 220, 0x1565C0, "Home"));
  s->addChild(before);
  s->addChild(after);
  return s;
}

// The entries are functions, so building the table draws nothing. Where a maker takes a name, it
// repeats the key so that the sprite carries its symbol name.
std::map<std::string, VLActivityArt::Maker> defaults() {
  using G = Glyph;
  return {
      {"ICON_CHECK", iconCheck},
      {"ICON_CORRECT", iconCorrect},
      {"ICON_WRONG", iconWrong},
      {"MC_1", [] { return badgeSet("MC_1", false); }},
      {"MC_A", [] { return badgeSet("MC_A", true); }},
      {"MC_NUM", [] { return badgeSet("MC_NUM", false); }},
      {"MC_CHECK_R", [] { return badgeCheck("MC_CHECK_R", 0xE53935); }},
      {"MC_CHECK_G", [] { return badgeCheck("MC_CHECK_G", 0x43A047); }},
      {"MC_CHECK_B", [] { return badgeCheck("MC_CHECK_B", 0x1E88E5); }},
      {"BTN_CONFIRM", [] { return button("BTN_CONFIRM", 56, 56, 0x3C9D4E, G::Check, ""); }},
      {"BTN_CONFIRM_TEXT", [] { return button("BTN_CONFIRM_TEXT", 120, 48, 0x3C9D4E, G::None, "Confirm"); }},
      {"BTN_SAVE_TEXT", [] { return button("BTN_SAVE_TEXT", 120, 48, 0x1565C0, G::None, "Save"); }},
      {"BTN_RESET", [] { return button("BTN_RESET", 56, 56, 0xF57C00, G::Arrow, ""); }},
      {"BTN_RESET_TEXT", [] { return button("BTN_RESET_TEXT", 120, 48, 0xF57C00, G::None, "Retry"); }},
      {"BTN_CLOSE", [] { return button("BTN_CLOSE", 48, 48, 0x616161, G::Cross, ""); }},
      {"BTN_CLOSE_TEXT", [] { return button("BTN_CLOSE_TEXT", 120, 48, 0x616161, G::None, "Close"); }},
      {"RESULT_POPUP_01", [] { return resultPopup("RESULT_POPUP_01", 0xFFFFFF, "Well done!"); }},
      {"RESULT_POPUP_02", resultPopup02},
      {"RESULT_POPUP_03", [] { return resultPopup("RESULT_POPUP_03", 0xFFF3E0, "Finished"); }},
  };
}

std::map<std::string, VLActivityArt::Maker>& table() {
  // A function-local static is built on the first call, so it is ready even if a symbol is
  // requested during start-up of other static objects.
  static std::map<std::string, VLActivityArt::Maker> t = defaults();
  return t;
}

}  // namespace

std::shared_ptr<rt::Sprite> VLActivityArt::make(const std::string& name) {
  auto it = table().find(name);
  // Calling an empty std::function would throw, so an entry without a maker is treated like an
  // unknown name and gives null.
  return it == table().end() || !it->second ? nullptr : it->second();
}

bool VLActivityArt::has(const std::string& name) {
  auto it = table().find(name);
  return it != table().end() && it->second;
}

void VLActivityArt::setMaker(const std::string& name, Maker maker) {
  // A name not yet in the table is added, so this also registers new symbols.
  if (maker) table()[name] = std::move(maker);
  else table().erase(name);
}

// Replaces the whole table: withdrawn symbols return, and names added through setMaker disappear.
// Sprites already made are not touched.
void VLActivityArt::restoreDefaults() { table() = defaults(); }

}  // namespace vela
