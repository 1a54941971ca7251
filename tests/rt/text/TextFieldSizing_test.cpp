// Measures of plain text fields across their set-ups, with the family registered, missing
// among registered faces, and with no face registered at all.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include <glib.h>

#include "rt/display/BitmapData.h"
#include "rt/text/TextEngine.h"
#include "rt/text/TextField.h"
#include "tests/rt/text/TextTestSupport.h"

using namespace rt;
using namespace parlo::test;

namespace {

const std::string kRobotoDir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";

TextFieldFormat format(const std::string& family, double size, bool bold, TextFieldAlign align) {
  TextFieldFormat f;
  f.font = family;
  f.size = size;
  f.bold = bold;
  f.align = align;
  return f;
}

// Every fault found over the table of set-ups, one a line; empty when all hold. (Returned as
// text so that a child process can report it too.)
std::string sizingFaults(const std::string& family) {
  std::ostringstream out;
  const TextFieldAutoSize modes[] = {TextFieldAutoSize::None, TextFieldAutoSize::Left, TextFieldAutoSize::Center,
                                     TextFieldAutoSize::Right};
  const double sizes[] = {12, 24, 34};
  for (bool multiline : {false, true})
    for (TextFieldAutoSize mode : modes)
      for (bool bold : {false, true}) {
        const TextFieldAlign align = mode == TextFieldAutoSize::Center ? TextFieldAlign::Center : TextFieldAlign::Left;
        const int lines = multiline ? 2 : 1;  // single line: the line feed shows as a blank
        double widthPerPx[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
          const double size = sizes[i];
          auto tf = make<TextField>();
          tf->setDefaultTextFormat(format(family, size, bold, align));
          tf->setMultiline(multiline);
          tf->setAutoSize(mode);
          tf->setText("Parlo\nParlo");
          std::ostringstream where;
          where << family << (multiline ? " multiline" : " single line") << " autoSize " << static_cast<int>(mode)
                << (bold ? " bold" : " regular") << " size " << size << ": ";
          const double perLine = tf->textHeight() / lines;
          if (tf->numLines() != lines) out << where.str() << tf->numLines() << " lines\n";
          if (!(perLine >= 1.1 * size && perLine <= 1.4 * size)) out << where.str() << "line height " << perLine << "\n";
          widthPerPx[i] = tf->textWidth() / size;
          if (mode == TextFieldAutoSize::None) {
            if (tf->fieldWidth() != 100 || tf->fieldHeight() != 100)
              out << where.str() << "field " << tf->fieldWidth() << "x" << tf->fieldHeight() << "\n";
          } else if (std::abs(tf->fieldWidth() - (tf->textWidth() + 4)) > 1e-6 ||
                     std::abs(tf->fieldHeight() - (tf->textHeight() + 4)) > 1e-6) {
            out << where.str() << "field " << tf->fieldWidth() << "x" << tf->fieldHeight() << " for text "
                << tf->textWidth() << "x" << tf->textHeight() << "\n";
          }
        }
        // The width grows in step with the size (unhinted metrics: nearly exact).
        for (int i = 1; i < 3; ++i)
          if (!(widthPerPx[0] > 1 && std::abs(widthPerPx[i] / widthPerPx[0] - 1) < 0.03))
            out << family << " multiline " << multiline << " autoSize " << static_cast<int>(mode) << " bold " << bold
                << ": width per px " << widthPerPx[0] << " at 12, " << widthPerPx[i] << " at " << sizes[i] << "\n";
      }
  return out.str();
}

// A bold 34 px centred label on the stage: its ink lies inside the field's bounds and spans
// most of the laid-out text.
std::string inkFaults(Stage& stage, const std::string& family) {
  std::ostringstream out;
  auto tf = make<TextField>();
  tf->setDefaultTextFormat(format(family, 34, true, TextFieldAlign::Center));
  tf->setMultiline(true);
  tf->setAutoSize(TextFieldAutoSize::Left);
  tf->setText("Parlo");
  tf->setPosition(30, 40);
  stage.addChild(tf);
  auto snap = stage.snapshot();
  stage.removeChild(tf.get());
  int x0 = snap->width(), y0 = snap->height(), x1 = -1, y1 = -1;
  for (int y = 0; y < snap->height(); ++y)
    for (int x = 0; x < snap->width(); ++x)
      if (snap->getPixel(x, y) != 0xFFFFFFu) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return "no ink\n";
  const double fx = 30, fy = 40, fw = tf->fieldWidth(), fh = tf->fieldHeight();
  if (x0 < fx || y0 < fy || x1 >= fx + fw || y1 >= fy + fh)
    out << "ink " << x0 << "," << y0 << " to " << x1 << "," << y1 << " outside the field " << fw << "x" << fh << "\n";
  if (x1 - x0 + 1 < 0.8 * tf->textWidth()) out << "ink " << x1 - x0 + 1 << " wide for text " << tf->textWidth() << "\n";
  if (y1 - y0 + 1 < 0.6 * 34 || y1 - y0 + 1 > 1.4 * 34) out << "ink " << y1 - y0 + 1 << " high at 34 px\n";
  return out.str();
}

}  // namespace

TEST_F(TextTest, TextFieldMeasuresFollowTheFontSize) {
  for (const char* f : {"Roboto-Regular.ttf", "Roboto-Bold.ttf"})
    ASSERT_TRUE(FontRegistry::instance().registerFont(kRobotoDir + f, FontType::Embedded)) << f;
  EXPECT_EQ(sizingFaults("Roboto"), "");
  EXPECT_EQ(sizingFaults("No Such Family"), "");  // a registered face stands in
  EXPECT_EQ(inkFaults(rt().stage(), "Roboto"), "");
  // A bold face is wider than the regular one.
  auto regular = make<TextField>(), bold = make<TextField>();
  regular->setDefaultTextFormat(format("Roboto", 24, false, TextFieldAlign::Left));
  bold->setDefaultTextFormat(format("Roboto", 24, true, TextFieldAlign::Left));
  regular->setText("Parlo");
  bold->setText("Parlo");
  EXPECT_GT(bold->textWidth(), regular->textWidth() + 1);
}

// Sizes from content can be absurd: above the cap they measure as the cap, finite, and Pango
// is never handed a size it cannot hold (it warns, and its integer size wraps).
TEST_F(TextTest, HugeFontSizesMeasureAsTheLargestSize) {
  int warnings = 0;
  const GLogLevelFlags levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
  const guint handler = g_log_set_handler("Pango", levels, [](const gchar*, GLogLevelFlags, const gchar*, gpointer n) {
    ++*static_cast<int*>(n);
  }, &warnings);
  auto measure = [](double size) {
    auto tf = make<TextField>();
    tf->setDefaultTextFormat(format("DejaVu Sans", size, false, TextFieldAlign::Left));
    tf->setAutoSize(TextFieldAutoSize::Left);
    tf->setText("Pa");
    return std::pair{tf->textWidth(), tf->textHeight()};
  };
  const auto cap = measure(TextEngine::MAX_FONT_SIZE);
  EXPECT_GT(cap.second, TextEngine::MAX_FONT_SIZE);
  for (double size : {1e7, 1e30, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(measure(size), cap);
  }
  g_log_remove_handler("Pango", handler);
  EXPECT_EQ(warnings, 0);
}

// With nothing registered (and device fonts off) the layout still measures and draws real
// glyphs at the asked size. The registry is process-wide, so this runs in a fresh process.
using TextFieldWithoutFonts = RuntimeTest;
TEST_F(TextFieldWithoutFonts, MeasuresFollowTheFontSize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string faults;
        if (!FontRegistry::instance().enumerateFonts().empty()) faults = "fonts are registered\n";
        faults += sizingFaults("Roboto") + inkFaults(rt().stage(), "Roboto");
        std::fputs(faults.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
