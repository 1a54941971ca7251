/*
 * Shows a web page in a web view placed over the element's box while the element plays. open() is
 * the only place that makes the view and checks every condition itself, so playing and becoming
 * visible can both call it freely. close() undoes it on pausing, hiding, returning and
 * destruction, and may be called repeatedly. Addresses are checked before the first load and again
 * at each reported navigation. The user id and key are shared by all frames.
 */
#include "vela/engine/element/VLIFrame.h"

#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "rt/net/UrlCodec.h"
#include "rt/web/LocationChangeEvent.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace vela {

namespace {
// Made at the first call, so it does not depend on the order in which static objects start up.
std::string& s_uid() {
  static std::string v;
  return v;
}
std::string& s_key() {
  static std::string v;
  return v;
}
// The search goes on behind the inserted text, so "&amp;amp;" becomes "&amp;" and not "&". The
// text searched for must not be empty, or the loop would never end.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}
}  // namespace

VLIFrame::~VLIFrame() { close(); }

// The values are read when an address is built; a view that is already open keeps the old ones.
void VLIFrame::setInfo(const std::string& uid, const std::string& key) {
  s_uid() = uid;
  s_key() = key;
}

bool VLIFrame::allowedUrl(const std::string& url) {
  // An address without a scheme is refused as well, so callers pass the absolute one.
  const std::string scheme = rt::url::scheme(url);
  if (scheme != "http" && scheme != "https") return false;
  // Written out or escaped, a command mark never leaves a frame.
  const std::string decoded = rt::lower(rt::url::decodeLenient(url));
  return url.find(COMMAND_MARK) == std::string::npos && decoded.find(COMMAND_MARK) == std::string::npos;
}

SetupResult VLIFrame::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  m_src = replaceAll(node.attribute("src").value(), "&amp;", "&");
  return r;
}

bool VLIFrame::load() {
  m_bEmbed = display_org();
  // An invisible hit area over the frame's box.
  if (VLBackground* bg = background()) {
    bg->setFillType(VLBackground::COLOR);
    bg->setColor(0xFF0000);
    bg->setAlpha_org(0);
  }
  // The element itself stays transparent; the page is drawn by the web view.
  setAlpha(0);
  if (!VLElement::load()) return false;
  // The element counts as loaded at once, without waiting for the web page, which is first
  // requested in open().
  contentLoadComplete();
  return true;
}

void VLIFrame::initElement() {
  VLElement::initElement();
  // Returns to the authored setting after any setEmbed call.
  m_bEmbed = display_org();
}

std::string VLIFrame::address() const {
  if (m_src.empty()) return "";
  // Encoding keeps a value from breaking the query: "a&b" becomes "a%26b". It also escapes braces,
  // so a user id containing "{key}" is not filled in by the next step.
  std::string a = replaceAll(m_src, "{uid}", rt::url::encodeComponent(s_uid()));
  a = replaceAll(a, "{key}", rt::url::encodeComponent(s_key()));
  // A relative address is a page among the book's assets, as every other content address is.
  return absUrl(a);
}

void VLIFrame::playElement(bool flag) {
  VLElement::playElement(flag);
  // Comes after the base call because open() looks at the play state.
  open();
}

void VLIFrame::pauseElement() {
  VLElement::pauseElement();
  close();
}

void VLIFrame::returnMe() {
  close();
  VLPooled::returnMe();
}

void VLIFrame::setEmbed(bool on) {
  // The flag is set first, since open() does nothing without it.
  m_bEmbed = on;
  if (on) playElement(true);
  else pauseElement();
}

void VLIFrame::etcSetVisible(bool v) {
  // The base call below must come before open(), which checks visible().
  if (v == visible()) return;
  VLElement::etcSetVisible(v);
  if (v) open();
  else close();
}

void VLIFrame::open() {
  if (!m_bEmbed || !stage() || loadState() < LoadState::LOADED || playState() != "playing" || !visible()) return;
  // A frame opens only in the body that is current, so frames in other bodies stay closed even
  // when told to play.
  if (!VLPageHost::currentBody || !ownerBody() || VLPageHost::currentBody() != ownerBody())
    return;
  if (!m_stageResize.connected())
    m_stageResize = stage()->addEventListener(rt::Event::RESIZE, [this](rt::Event&) {
      if (stage()) setViewPort();
    });
  const std::string url = address();
  if (m_webview) return;
  if (!allowedUrl(url)) {
    rt::trace("iframe: \"", m_src, "\" is not opened: only http and https pages show, and no command URL");
    return;
  }
  m_webview = rt::WebView::create();
  m_webview->setHolder(std::static_pointer_cast<const rt::DisplayObject>(shared()));
  // Connected before loadURL, so the first navigation is checked too.
  m_viewConns += m_webview->addEventListener(rt::Event::LOCATION_CHANGING, this, &VLIFrame::onNavigation);
  m_webview->setStage(rt::Runtime::current().stagePtr());
  m_webview->loadURL(url);
  setViewPort();
}

void VLIFrame::onNavigation(rt::Event& e) {
  auto* le = dynamic_cast<rt::LocationChangeEvent*>(&e);
  if (!le) return;
  const bool command = le->location.find(COMMAND_MARK) != std::string::npos ||
                       rt::lower(rt::url::decodeLenient(le->location)).find(COMMAND_MARK) != std::string::npos;
  // Sub-frames of the page may show their own blank or data documents; the page itself stays
  // on the web.
  if (command || (le->fromMainFrame && !allowedUrl(le->location))) {
    rt::trace("iframe: navigation to ", le->location, " refused");
    e.preventDefault();
    e.stopPropagation();
  }
}

void VLIFrame::close() {
  m_stageResize.disconnect();
  if (!m_webview) return;
  // The member is emptied and the listeners dropped before the blank page loads: onNavigation
  // would refuse "about:blank", and a nested close() finds nothing left to do.
  rt::WebViewPtr view = std::move(m_webview);
  m_webview.reset();
  m_viewConns.clear();
  view->loadURL("about:blank");
  view->setStage(nullptr);
  view->dispose();
}

void VLIFrame::setViewPort() {
  if (!m_webview || !stage()) return;
  const rt::Rectangle r = geom()->rect();
  // Two opposite corners are converted and then sorted by min and max, so a mirrored element still
  // gives a positive size.
  const rt::Point a = localToGlobal(rt::Point(0, 0));
  const rt::Point b = localToGlobal(rt::Point(r.width, r.height));
  auto round = [](double v) { return std::floor(v + 0.5); };
  const double x = round(std::min(a.x, b.x)), y = round(std::min(a.y, b.y));
  // The size comes from the rounded edges, not from a rounded width: edges at 10.4 and 20.6 give
  // 10 and 21, so 11 wide, where rounding 10.2 would leave the right edge one short.
  m_webview->setViewPort(rt::Rectangle(x, y, round(std::max(a.x, b.x)) - x, round(std::max(a.y, b.y)) - y));
}

rt::Point VLIFrame::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  rt::Point r = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  setViewPort();
  return r;
}

void VLIFrame::changedGeomMatrix() {
  VLElement::changedGeomMatrix();
  // The view is not part of the display tree's drawing, so each change of position or scale has to
  // be passed on to it.
  setViewPort();
}

}  // namespace vela
