/*
 * Draws a progress bar as two thick strokes on separate shapes, a track below and a coloured bar
 * above. setWidth fixes the geometry and draws the track, then drawBar strokes the bar from the
 * stored percentage; setProgressBar changes that percentage and redraws the bar alone. The pulse
 * is a frame listener that touches only the bar's alpha.
 */
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

#include <algorithm>
#include <cmath>

namespace vela {

namespace {
rt::BitmapFilter innerShadow() {
  return rt::BitmapFilter::dropShadow(0, 90, 0x000000, 0.64, 4, 4, 1, 1, true, false);
}
rt::GradientSpec across(double t, std::vector<std::uint32_t> colors, std::vector<double> alphas, std::vector<double> ratios) {
  rt::GradientSpec g;
  g.type = rt::GradientType::Linear;
  g.colors = std::move(colors);
  g.alphas = std::move(alphas);
  g.ratios = std::move(ratios);
  g.matrix.createGradientBox(t, t, M_PI / 2);  // top to bottom across the thickness
  return g;
}
}  // namespace

ZETOPROGRESS::ZETOPROGRESS()
    : m_curShape(rt::make<rt::Shape>()), m_totalShape(rt::make<rt::Shape>()) {
  m_totalShape->setFilters({innerShadow(), rt::BitmapFilter::dropShadow(1, 90, 0xFFFFFF, 0.72, 1, 1, 1, 1, false, false)});
  m_curShape->setFilters({innerShadow()});
  addChild(m_totalShape);
  addChild(m_curShape);
}

ZETOPROGRESS::~ZETOPROGRESS() = default;

void ZETOPROGRESS::setWidth(double length, double thickness, bool pulsing) {
  m_progThick = std::max(8.0, thickness);
  length = std::max(100.0, length);
  // This is where the stroke's centre line ends; the round cap adds the other half thickness.
  // Length 200 and thickness 8 give 196, and the cap reaches 200.
  m_width = length - m_progThick / 2;
  m_sized = true;
  m_angle = 0;
  setPulse(pulsing);
  const double t = m_progThick;
  rt::Graphics& g = m_totalShape->graphics();
  g.clear();
  g.lineStyle({.thickness = t, .pixelHinting = true});
  g.lineGradientStyle(across(t, {0x000000, 0x959595}, {0.6, 0.6}, {0, 255}));
  g.moveTo(t / 2, t / 2);
  g.lineTo(m_width, t / 2);
  drawBar();
}

void ZETOPROGRESS::setProgressBar(double percentage) {
  percentage = std::clamp(percentage, 0.0, 100.0);
  if (percentage >= 100) {
    setPulse(false);
    // Stopping the listener leaves alpha wherever the last frame put it, so it is set back here.
    m_curShape->setAlpha(1);
  }
  m_current = percentage;
  drawBar();
}

void ZETOPROGRESS::drawBar() {
  if (!m_sized) return;  // no size yet: the first setWidth draws with the stored percentage
  const double t = m_progThick;
  // The end stays one unit past the start at t / 2, so 0% still shows a round dot. With m_width
  // 196 and thickness 8, 0% ends at 5 and 50% at 98.
  const double endX = std::max(m_width * m_current / 100, t / 2 + 1);
  rt::Graphics& g = m_curShape->graphics();
  g.clear();
  g.lineStyle({.thickness = t, .pixelHinting = true});
  // Ratios 127 and 128 put a hard edge at mid-thickness: the upper half is flat, the lower half
  // fades back to the first colour.
  g.lineGradientStyle(across(t, {0x45D6E3, 0x00B7D4, 0x45D6E3}, {1, 1, 1}, {127, 128, 255}));
  g.moveTo(t / 2, t / 2);
  g.lineTo(endX, t / 2);
}

void ZETOPROGRESS::setPulse(bool on) {
  // Repeated calls with the same state must not register onFrame twice.
  if (on == m_blink) return;
  m_blink = on;
  if (on) m_conns += addEventListener(rt::Event::ENTER_FRAME, this, &ZETOPROGRESS::onFrame);
  else removeEventListener(rt::Event::ENTER_FRAME, this, &ZETOPROGRESS::onFrame);
}

void ZETOPROGRESS::onFrame(rt::Event&) {
  m_angle += 0.1;
  if (m_angle > 180) m_angle = 0;
  // Alpha swings between 0.66 and about 0.99, so the bar never fades out.
  m_curShape->setAlpha(std::abs(std::sin(m_angle)) / 3 + 0.66);
}

}  // namespace vela
