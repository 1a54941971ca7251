/*
 * Loads pages through the network service and picks titles and links out of the HTML with a small
 * tag scanner. A load passes through start(), which drops the one before it and later hands the
 * answer to arrived() or failed(). stop() raises m_generation, and a late callback with an older
 * number is ignored. The history index moves only in arrived(), so a failed load leaves the page
 * and the history as they were. Listeners may navigate or dispose the view during an event, so
 * code that goes on after a dispatch checks the state again.
 */
#include "rt/web/HeadlessWebView.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/net/UrlCodec.h"
#include "rt/web/LocationChangeEvent.h"

namespace rt {

namespace {

std::size_t findNoCase(const std::string& s, const char* word, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (startsWithNoCase(std::string_view(s).substr(i), word)) return i;
  return std::string::npos;
}

// The common character references; others stay as written.
std::string decodeEntities(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    // The semicolon may lie at most 10 characters after the "&", which leaves room for the longest
    // number accepted below: "&#1114111;" needs 9.
    std::size_t semi = s.find(';', i);
    if (semi == std::string::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string name = s.substr(i + 1, semi - i - 1);
    static const std::pair<const char*, const char*> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    bool done = false;
    for (auto& [n, v] : named)
      if (name == n) {
        out += v;
        done = true;
      }
    if (!done && name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      std::string digits = name.substr(hex ? 2 : 1);
      // The digit check keeps std::stoul from throwing, and 7 digits cannot overflow it. "&#x41;"
      // leaves "41", read in base 16 as 65, the letter A.
      if (!digits.empty() && digits.size() <= 7 &&
          std::all_of(digits.begin(), digits.end(), [&](char c) { return hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)); })) {
        unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
        // Zero, surrogates and values above 0x10FFFF are replaced by U+FFFD, so that the bytes
        // appended are valid UTF-8.
        if (cp == 0 || !g_unichar_validate(gunichar(cp))) cp = 0xFFFD;
        char utf8[6];
        out.append(utf8, std::size_t(g_unichar_to_utf8(gunichar(cp), utf8)));
        done = true;
      }
    }
    if (!done) {
      out += s[i];
      continue;
    }
    // Text already decoded is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
    i = semi;
  }
  return out;
}

// Text without tags, blanks collapsed, trimmed.
std::string innerText(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) text += c;
  }
  // Decoding has to follow the removal of tags, or an escaped "&lt;b&gt;" would be dropped as a
  // tag.
  text = decodeEntities(text);
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) blank = true;
    else {
      // A blank is written only in front of a later visible character, which trims both ends.
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out += c;
    }
  }
  return out;
}

// The value of one attribute in a tag's text ("a href='x' class=y"), or none.
std::optional<std::string> attribute(const std::string& tag, const char* name) {
  std::size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && !std::isalpha(static_cast<unsigned char>(tag[i]))) ++i;
    std::size_t start = i;
    while (i < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[i])) || tag[i] == '-' || tag[i] == '_' || tag[i] == ':')) ++i;
    std::string attr = tag.substr(start, i - start);
    attr = lower(attr);
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    std::string value;
    bool has = false;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      has = true;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        char q = tag[i++];
        std::size_t end = tag.find(q, i);
        // An unclosed quote takes the rest of the tag. i then ends one past the size, which the
        // bounds checks before each read allow for.
        if (end == std::string::npos) end = tag.size();
        value = tag.substr(i, end - i);
        i = end + 1;
      } else {
        std::size_t end = i;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
        value = tag.substr(i, end - i);
        i = end;
      }
    }
    // An attribute without "=" counts as present with an empty value, which callers can tell from
    // a missing one.
    if (attr == name) return has ? decodeEntities(value) : std::string();
    if (attr.empty()) ++i;
  }
  return std::nullopt;
}

}  // namespace

std::string HeadlessWebView::parseTitle(const std::string& html) {
  std::size_t open = findNoCase(html, "<title", 0);
  if (open == std::string::npos) return {};
  std::size_t gt = html.find('>', open);
  if (gt == std::string::npos) return {};
  std::size_t close = findNoCase(html, "</title", gt);
  return innerText(html.substr(gt + 1, (close == std::string::npos ? html.size() : close) - gt - 1));
}

std::vector<HeadlessWebView::Link> HeadlessWebView::parseLinks(const std::string& html, const std::string& baseUrl) {
  std::vector<Link> links;
  std::size_t pos = 0;
  while ((pos = findNoCase(html, "<a", pos)) != std::string::npos) {
    std::size_t after = pos + 2;
    // The character after "<a" has to be a blank or ">", or tags such as abbr and article would be
    // taken for links.
    if (after >= html.size() || !(std::isspace(static_cast<unsigned char>(html[after])) || html[after] == '>')) {
      pos = after;
      continue;
    }
    std::size_t gt = html.find('>', after);
    if (gt == std::string::npos) break;
    std::string tag = html.substr(after, gt - after);
    std::size_t close = findNoCase(html, "</a", gt);
    std::size_t textEnd = close == std::string::npos ? html.size() : close;
    if (auto href = attribute(tag, "href")) {
      Link l;
      l.href = rt::trim(*href);
      l.url = url::scheme(l.href) == "javascript" ? l.href : url::resolve(baseUrl, l.href);
      l.text = innerText(html.substr(gt + 1, textEnd - gt - 1));
      links.push_back(std::move(l));
    }
    // The search goes on at the closing tag, so an anchor opened inside another one's text is not
    // listed separately.
    pos = textEnd;
  }
  return links;
}

// The view does not own m_network. m_networkAlive expires with the service, and stop() and start()
// check it before they use the pointer.
HeadlessWebView::HeadlessWebView(NetworkService* network)
    : m_network(network ? network : &NetworkService::get()), m_networkAlive(m_network->lifetime()) {}

HeadlessWebView::~HeadlessWebView() { stop(); }

void HeadlessWebView::stop() {
  // The number goes up even when no transfer runs: this is what voids an about:blank load that is
  // already posted to the runtime.
  ++m_generation;
  m_pendingLocal = false;
  if (m_transfer) {
    if (!m_networkAlive.expired()) m_network->cancel(m_transfer);
    m_transfer = 0;
  }
}

void HeadlessWebView::loadURL(const std::string& url) {
  if (m_disposed) return;
  // A script address is only recorded; it neither stops a running load nor touches the history.
  if (url::scheme(url) == "javascript") {
    evaluateUrl(url);
    return;
  }
  start(url, Kind::New);
}

void HeadlessWebView::reload() {
  if (m_disposed || m_location.empty()) return;
  start(m_location, Kind::Reload);
}

// m_index stays as it is until arrived() sets it, so a step back that fails does not move the
// history.
void HeadlessWebView::historyBack() {
  if (m_disposed || !isHistoryBackEnabled()) return;
  start(m_history[std::size_t(m_index - 1)], Kind::History, m_index - 1);
}

void HeadlessWebView::historyForward() {
  if (m_disposed || !isHistoryForwardEnabled()) return;
  start(m_history[std::size_t(m_index + 1)], Kind::History, m_index + 1);
}

void HeadlessWebView::evaluate(const std::string& script) {
  if (m_disposed) return;
  m_evaluations.push_back(script);
}

void HeadlessWebView::evaluateUrl(const std::string& javascriptUrl) {
  // A javascript: URL's text is percent-decoded before it runs, as in a browser: valid
  // escapes are decoded, a "%" that starts none stays as written. A script given to
  // evaluate() runs as written.
  evaluate(url::decodeLenient(javascriptUrl.substr(javascriptUrl.find(':') + 1)));
}

bool HeadlessWebView::navigate(const std::string& target) {
  if (m_disposed) return false;
  std::string resolved = m_location.empty() ? target : url::resolve(m_location, target);
  if (url::scheme(target) == "javascript") {
    evaluateUrl(target);
    return true;
  }
  // The event goes out before start(), so a cancelled navigation leaves a running load alone.
  // m_disposed is read again because a listener may have disposed the view.
  LocationChangeEvent e(Event::LOCATION_CHANGING, resolved, true);
  if (!dispatchEvent(e) || m_disposed) return false;
  start(resolved, Kind::New);
  return true;
}

bool HeadlessWebView::clickLink(const std::string& target) {
  for (const Link& l : m_links)
    if (l.text == target || l.href == target || l.url == target) {
      std::string href = l.href;  // navigate may replace the links
      return navigate(href);
    }
  return false;
}

void HeadlessWebView::start(const std::string& url, Kind kind, int historyTarget) {
  stop();
  // Read after stop() has raised it, so the number belongs to this load alone. The callbacks hold
  // a weak pointer, so a waiting load does not keep the view alive.
  const std::uint64_t generation = m_generation;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  if (url == "about:blank") {
    // Loads like any page, after the caller has returned.
    m_pendingLocal = true;
    Runtime::current().post([weak, generation, url, kind, historyTarget] {
      auto self = std::static_pointer_cast<HeadlessWebView>(weak.lock());
      if (!self || self->m_generation != generation) return;
      self->m_pendingLocal = false;
      self->arrived(url, "", 0, kind, historyTarget);
    });
    return;
  }
  TransferHandlers h;
  h.done = [weak, generation, kind, historyTarget](const HttpResponse& r) {
    auto self = std::static_pointer_cast<HeadlessWebView>(weak.lock());
    if (!self || self->m_generation != generation) return;
    self->m_transfer = 0;
    // An HTTP error page is still a page; only a failed transfer is an error.
    if (r.ok() || r.errorID == NetError::HTTP_STATUS) self->arrived(r.url, r.body, r.status, kind, historyTarget);
    else self->failed(r.errorText, r.errorID);
  };
  if (m_networkAlive.expired()) return;
  m_transfer = m_network->start(URLRequest(url), std::nullopt, std::move(h));
}

void HeadlessWebView::arrived(const std::string& url, const std::string& body, int status, Kind kind,
                              int historyTarget) {
  // The whole page state is replaced before an event goes out, so that listeners find location,
  // title and links of the same page.
  m_location = url;
  m_html = body;
  m_status = status;
  m_title = parseTitle(body);
  m_links = parseLinks(body, url);
  switch (kind) {
    case Kind::New:
      // Loading the current address again adds no entry. Otherwise the entries ahead are cut
      // first: with a, b, c and index 0, loading d resizes to 1 and leaves a, d with index 1.
      if (m_index < 0 || m_history[std::size_t(m_index)] != url) {
        m_history.resize(std::size_t(m_index + 1));
        m_history.push_back(url);
        m_index = int(m_history.size()) - 1;
      }
      break;
    case Kind::History:
      m_index = historyTarget;
      m_history[std::size_t(m_index)] = url;
      break;
    case Kind::Reload:
      if (m_index >= 0) m_history[std::size_t(m_index)] = url;
      break;
  }
  // A listener that stops or starts a load raises m_generation; COMPLETE is then not sent for the
  // page that was left.
  const std::uint64_t generation = m_generation;
  LocationChangeEvent changed(Event::LOCATION_CHANGE, url);
  dispatchEvent(changed);
  if (generation != m_generation || m_disposed) return;  // a listener navigated on
  Event complete(Event::COMPLETE);
  dispatchEvent(complete);
}

void HeadlessWebView::failed(const std::string& text, int id) {
  trace("web view: ", text);
  ErrorEvent e(ErrorEvent::ERROR, text, id);
  dispatchEvent(e);
}

bool HeadlessWebView::drawViewPortToBitmapData(BitmapData& target) {
  if (!m_viewPort || m_viewPort->isEmpty() || target.disposed()) return false;
  // No page rendering here: a white box with the page's title (or location) and a frame.
  const double w = std::min<double>(target.width(), std::lround(m_viewPort->width));
  const double h = std::min<double>(target.height(), std::lround(m_viewPort->height));
  cairo_t* cr = cairo_create(target.surface());
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  // The half-pixel offset puts the one-pixel line on whole pixels instead of spreading it over
  // two.
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  const std::string caption = m_title.empty() ? m_location : m_title;
  if (!caption.empty()) {
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, 8, 20);
    cairo_show_text(cr, caption.c_str());
  }
  cairo_destroy(cr);
  cairo_surface_flush(target.surface());
  target.markChanged();
  return true;
}

void HeadlessWebView::dispose() {
  if (m_disposed) return;
  stop();
  m_disposed = true;
  m_stage.reset();
  m_viewPort.reset();
}

WebViewPtr HeadlessWebViewProvider::createWebView() {
  auto view = std::make_shared<HeadlessWebView>();
  // Only weak pointers are kept, so callers decide how long a view lives; dropping the dead ones
  // here keeps the list short.
  m_views.erase(std::remove_if(m_views.begin(), m_views.end(), [](auto& w) { return w.expired(); }), m_views.end());
  m_views.push_back(view);
  return view;
}

std::vector<std::shared_ptr<HeadlessWebView>> HeadlessWebViewProvider::views() const {
  std::vector<std::shared_ptr<HeadlessWebView>> out;
  for (auto& w : m_views)
    if (auto v = w.lock()) out.push_back(v);
  return out;
}

}  // namespace rt
