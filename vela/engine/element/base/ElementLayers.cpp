/*
 * The background layer takes its picture address, fill flag and opacity from a style, and paint
 * sends a COMPLETE event, waiting for a picture that is still loading. A generation number, raised
 * by setup and unload, cancels the effect of late loader callbacks. The icon layer does no work
 * beyond reporting completion at once.
 */
#include "vela/engine/element/base/ElementLayers.h"

#include "rt/core/Event.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

namespace {
ElementBackground::ImageLoader& loaderSlot() {
  static ElementBackground::ImageLoader loader;
  return loader;
}

// "url(x)", "url('x')" or a bare address; empty for "none".
std::string imageUrlOf(const std::string& text) {
  std::string t = text;
  auto open = t.find("url(");
  if (open != std::string::npos) {
    auto close = t.rfind(')');
    // The last ")" closes the address, so brackets inside it survive, and a missing one gives an
    // empty address. For "url('a.png')" this takes 7 characters from index 4, and the next line
    // strips the quotes.
    t = close == std::string::npos || close < open + 4 ? "" : t.substr(open + 4, close - open - 4);
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
  } else if (t == "none") {
    t.clear();
  }
  return t;
}
}  // namespace

void ElementBackground::setImageLoader(ImageLoader loader) { loaderSlot() = std::move(loader); }

void ElementBackground::setup(const VLStyle* style, UrlResolver resolve) {
  ++m_generation;
  m_url.clear();
  m_hasFill = false;
  m_alphaOrg = 1;
  m_image = Image::None;
  m_painted = m_pendingReport = false;
  if (style) {
    std::string url = imageUrlOf(style->getStyle(VLStyle::ST_backgroundImage).value_or(""));
    if (!url.empty()) m_url = resolve ? resolve(url) : url;
    m_hasFill = style->getStyle(VLStyle::ST_backgroundColor).has_value() ||
                style->getStyle(VLStyle::ST_background).has_value();
    double a = VLFormatUtil::parseLeadingFloat(style->getStyle(VLStyle::ST_zetoBackgroundAlpha).value_or(""));
    // A value outside 0 to 1 means opaque rather than the nearest bound, and NaN fails both tests
    // and does the same.
    m_alphaOrg = (a >= 0 && a <= 1) ? a : 1;
  }
  setAlpha(m_alphaOrg);
}

void ElementBackground::setAlphaOrg(double a) {
  m_alphaOrg = a;
  setAlpha(a);
}

void ElementBackground::paint(const rt::Rectangle& box, bool focused) {
  if (box.width <= 0 || box.height <= 0) return;
  // Only size and focus are compared, so a box that merely moved is not reported again; reset
  // forces the next paint through.
  if (m_painted && box.width == m_lastBox.width && box.height == m_lastBox.height && focused == m_lastFocus) return;
  m_painted = true;
  m_lastBox = box;
  m_lastFocus = focused;
  if (!m_url.empty() && m_image == Image::None) {
    auto& loader = loaderSlot();
    if (loader) {
      m_image = Image::Loading;
      // Both states are set before the call because the loader may call back before it returns.
      m_pendingReport = true;
      std::uint64_t gen = m_generation;
      std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
      loader(m_url, [this, gen, self](bool) {
        // The expiry test comes first, since the members can't be read once the object is gone.
        // The load's result is ignored, so a failed picture also completes the paint.
        if (self.expired() || gen != m_generation) return;
        m_image = Image::Done;
        if (m_pendingReport) report();
      });
      return;
    }
    m_image = Image::Done;  // no loader: painted without the picture
  }
  if (m_image == Image::Loading) {
    m_pendingReport = true;
    return;
  }
  report();
}

void ElementBackground::report() {
  // Cleared before the event goes out, so a listener that paints again can set it anew.
  m_pendingReport = false;
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void ElementBackground::reset() { m_painted = false; }

void ElementBackground::unload() {
  ++m_generation;
  m_painted = m_pendingReport = false;
  if (m_image == Image::Loading) m_image = Image::None;
  if (m_image == Image::Done) m_image = Image::None;  // the next load fetches it again
}

void ElementIcon::setup(const std::string&) {}

void ElementIcon::load() {
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void ElementIcon::clear() {}

}  // namespace vela
