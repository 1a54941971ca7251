// parlo_sample_art <folder>: draws the sample book's pictures and buttons (PNG, with alpha) into
// the folder: the sun and the apple, labelled buttons with arrows (normal and hovered faces),
// and the round close button. The committed files in sample/content/item1/pages/assets/img
// are this program's output; run it again after changing a drawing.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "rt/core/Runtime.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "rt/fonts/FontRegistry.h"
#include "rt/text/TextField.h"

namespace {

// Mixes a colour towards black (amount < 0) or white (amount > 0).
std::uint32_t shade(std::uint32_t c, double amount) {
  auto ch = [&](int s) {
    double v = (c >> s) & 0xFF;
    v = amount < 0 ? v * (1 + amount) : v + (255 - v) * amount;
    return std::uint32_t(std::lround(v)) << s;
  };
  return ch(16) | ch(8) | ch(0);
}

// A white bold label centred on (cx, cy).
std::shared_ptr<rt::TextField> label(const std::string& text, double size, double cx, double cy) {
  auto t = rt::make<rt::TextField>();
  rt::TextFieldFormat f;
  f.font = "Roboto";
  f.size = size;
  f.bold = true;
  f.color = 0xFFFFFF;
  t->setDefaultTextFormat(f);
  t->setAutoSize(rt::TextFieldAutoSize::Left);
  t->setText(text);
  t->setX(std::round(cx - t->fieldWidth() / 2));
  t->setY(std::round(cy - t->fieldHeight() / 2));
  return t;
}

enum class Arrow { None, Left, Right };

// A rounded button: a darker rim below the face, a lighter band on its upper half, the label
// and an arrow on the side it points to.
std::shared_ptr<rt::Sprite> button(double w, double h, std::uint32_t face, const std::string& text, Arrow arrow) {
  auto b = rt::make<rt::Sprite>();
  auto& g = b->graphics();
  const double r = h / 2;
  g.beginFill(shade(face, -0.45));
  g.drawRoundRect(1, 2, w - 2, h - 3, r * 2);
  g.endFill();
  g.beginFill(face);
  g.drawRoundRect(1, 1, w - 2, h - 5, r * 2);
  g.endFill();
  g.beginFill(0xFFFFFF, 0.18);
  g.drawRoundRect(6, 3, w - 12, (h - 5) / 2 - 2, h / 2);
  g.endFill();
  const double cy = (h - 4) / 2 + 1;
  auto t = label(text, 19, w / 2, cy);
  const double tw = t->fieldWidth();
  if (arrow != Arrow::None) {
    // The label moves aside for the arrow; label and arrow together stay centred.
    const double aw = 10, gap = 8, total = tw + gap + aw;
    const double left = (w - total) / 2;
    double ax;
    if (arrow == Arrow::Right) {
      t->setX(std::round(left));
      ax = left + tw + gap;
    } else {
      t->setX(std::round(left + aw + gap));
      ax = left;
    }
    g.beginFill(0xFFFFFF);
    if (arrow == Arrow::Right) {
      g.moveTo(ax, cy - 8);
      g.lineTo(ax + aw, cy);
      g.lineTo(ax, cy + 8);
    } else {
      g.moveTo(ax + aw, cy - 8);
      g.lineTo(ax, cy);
      g.lineTo(ax + aw, cy + 8);
    }
    g.endFill();
  }
  b->addChild(t);
  return b;
}

// The round close button: a red disc with a white cross.
std::shared_ptr<rt::Sprite> closeButton(double size) {
  auto b = rt::make<rt::Sprite>();
  auto& g = b->graphics();
  const double c = size / 2, r = size / 2 - 2;
  g.beginFill(shade(0xC82828, -0.4));
  g.drawCircle(c, c + 1, r);
  g.endFill();
  g.beginFill(0xC82828);
  g.drawCircle(c, c - 0.5, r - 1);
  g.endFill();
  rt::draw::LineStyle line;
  line.thickness = 5;
  line.color = 0xFFFFFF;
  line.caps = rt::CapsStyle::Round;
  g.lineStyle(line);
  const double d = r * 0.42;
  g.moveTo(c - d, c - d);
  g.lineTo(c + d, c + d);
  g.moveTo(c + d, c - d);
  g.lineTo(c - d, c + d);
  return b;
}

// The smiling sun: twelve rays around an orange disc with a face; its middle stays plain
// orange (the nose-free centre of the face).
std::shared_ptr<rt::Sprite> sun(double size) {
  auto s = rt::make<rt::Sprite>();
  auto& g = s->graphics();
  const double c = size / 2, disc = size * 0.3, inner = size * 0.36, outer = size * 0.49;
  g.beginFill(0xF8B830);
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6, half = M_PI / 24;
    g.moveTo(c + inner * std::cos(a - half), c + inner * std::sin(a - half));
    g.lineTo(c + outer * std::cos(a), c + outer * std::sin(a));
    g.lineTo(c + inner * std::cos(a + half), c + inner * std::sin(a + half));
  }
  g.endFill();
  g.beginFill(0xF8B830);
  g.drawCircle(c, c, disc + 4);
  g.endFill();
  g.beginFill(0xF08020);
  g.drawCircle(c, c, disc);
  g.endFill();
  // Eyes, cheeks and the smile.
  g.beginFill(0x5A2A08);
  g.drawEllipse(c - 14, c - 16, 7, 10);
  g.drawEllipse(c + 7, c - 16, 7, 10);
  g.endFill();
  g.beginFill(0xE85A3A, 0.6);
  g.drawCircle(c - 21, c + 6, 5);
  g.drawCircle(c + 21, c + 6, 5);
  g.endFill();
  rt::draw::LineStyle line;
  line.thickness = 3.5;
  line.color = 0x5A2A08;
  line.caps = rt::CapsStyle::Round;
  g.lineStyle(line);
  g.moveTo(c - 13, c + 10);
  g.curveTo(c, c + 24, c + 13, c + 10);
  return s;
}

// A red apple with its stem and a leaf on a cream picture card.
std::shared_ptr<rt::Sprite> apple(double w, double h) {
  auto s = rt::make<rt::Sprite>();
  auto& g = s->graphics();
  rt::draw::LineStyle rim;
  rim.thickness = 2;
  rim.color = 0xC9BFA6;
  g.lineStyle(rim);
  g.beginFill(0xFFF8E8);
  g.drawRoundRect(1, 1, w - 2, h - 2, 18);
  g.endFill();
  g.noLine();
  const double cx = w / 2, cy = h / 2 + 8;
  // Shadow, then the two lobes and the body.
  g.beginFill(0x000000, 0.12);
  g.drawEllipse(cx - 34, h - 22, 68, 10);
  g.endFill();
  // One fill each: shapes overlapping inside one fill would leave holes (even-odd).
  for (auto shape : {std::function<void()>([&] { g.drawCircle(cx - 14, cy - 6, 26); }),
                     std::function<void()>([&] { g.drawCircle(cx + 14, cy - 6, 26); }),
                     std::function<void()>([&] { g.drawEllipse(cx - 34, cy - 12, 68, 44); })}) {
    g.beginFill(0xD42A2A);
    shape();
    g.endFill();
  }
  g.beginFill(0xFFFFFF, 0.45);
  g.drawEllipse(cx - 28, cy - 22, 12, 20);
  g.endFill();
  // The stem.
  rt::draw::LineStyle stem;
  stem.thickness = 4;
  stem.color = 0x6B4220;
  stem.caps = rt::CapsStyle::Round;
  g.lineStyle(stem);
  g.moveTo(cx, cy - 26);
  g.curveTo(cx + 1, cy - 36, cx + 6, cy - 44);
  g.noLine();
  // The leaf, turned against the stem.
  auto leaf = rt::make<rt::Shape>();
  leaf->graphics().beginFill(0x3E9E3A);
  leaf->graphics().drawEllipse(0, -6, 26, 12);
  leaf->graphics().endFill();
  leaf->setX(cx + 4);
  leaf->setY(cy - 38);
  leaf->setRotation(-30);
  s->addChild(leaf);
  return s;
}

bool write(const std::string& folder, const std::string& name, int w, int h,
           const std::shared_ptr<rt::DisplayObject>& art) {
  rt::BitmapData bd(w, h, true, 0x00000000);
  bd.draw(*art);
  const std::string path = folder + "/" + name;
  if (!bd.savePng(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", path.c_str(), w, h);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parlo_sample_art <folder>\n");
    return 2;
  }
  rt::Runtime runtime{rt::RuntimeOptions{}};
  // The labels' face: Roboto Bold, from the system's fonts (fonts-roboto).
  const std::string face = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf";
  if (!rt::FontRegistry::instance().registerFont(face)) std::fprintf(stderr, "cannot read %s\n", face.c_str());
  const std::string out = argv[1];
  const std::uint32_t green = 0x2EA050, grey = 0x6E6E7C, blue = 0x3A78C8;
  bool ok = true;
  ok = write(out, "sun.png", 120, 120, sun(120)) && ok;
  ok = write(out, "word.png", 160, 120, apple(160, 120)) && ok;
  ok = write(out, "next.png", 120, 48, button(120, 48, green, "Next", Arrow::Right)) && ok;
  ok = write(out, "next_over.png", 120, 48, button(120, 48, shade(green, 0.2), "Next", Arrow::Right)) && ok;
  ok = write(out, "prev.png", 120, 48, button(120, 48, grey, "Back", Arrow::Left)) && ok;
  ok = write(out, "example.png", 120, 48, button(120, 48, blue, "Example", Arrow::None)) && ok;
  ok = write(out, "close.png", 48, 48, closeButton(48)) && ok;
  return ok ? 0 : 1;
}
