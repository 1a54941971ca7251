/*
 * Turns the textual addresses of script lines into stage points and plays them back as pointer
 * presses, moves and releases. Each lookup asks the engine for its current body again, so a popup
 * opened or a page turned between two lines is taken into account. Addresses are resolved first,
 * and a point that is off the stage or cannot be found ends the lookup with a reason in the
 * caller's error string. The resulting points then go to the stroke player, which applies no stage
 * check of its own.
 */
#include "app/headless/PagePointer.h"

#include <cmath>
#include <cstdlib>

#include "rt/display/Stage.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLDraw.h"
#include "vela/engine/element/activity/VLPuzzleSrcBox.h"
#include "vela/engine/element/activity/VLPuzzleSrcText.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/tfl/VLBox.h"

namespace app {

namespace {
// "X,Y" as two finite numbers.
std::optional<rt::Point> pairOf(const std::string& text) {
  // A comma at either end is refused, so neither half is empty. Each half must be consumed whole:
  // "12,30" gives (12, 30), while "1,2,3" fails because ",3" is left over. strtod also accepts
  // "inf" and "nan", hence the isfinite test.
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 == text.size()) return std::nullopt;
  const std::string xs = text.substr(0, comma), ys = text.substr(comma + 1);
  char* end = nullptr;
  const double x = std::strtod(xs.c_str(), &end);
  if (*end) return std::nullopt;
  const double y = std::strtod(ys.c_str(), &end);
  if (*end || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return rt::Point{x, y};
}

rt::Point centre(const rt::Rectangle& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
}  // namespace

vela::VLPage* PagePointer::shownPage() {
  vela::VLBody* body = vela::Vela::inited() ? vela::Vela::vbox().curBody() : nullptr;
  return body && !body->pages().empty() ? body->pages().back() : nullptr;
}

// Rounding affects only the printed text; the stage check works on the unrounded point.
std::string PagePointer::text(const rt::Point& p) {
  return std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y));
}

PagePointer::PagePointer(rt::Stage& stage, std::function<void()> step) : m_stage(stage), m_step(std::move(step)) {}

// Pages are searched from the last to the first, so an id present both in a popup and on the base
// page gives the popup's element. The first match ends the search: if it is not on the stage the
// result is null, and lower pages are not tried.
vela::VLElement* PagePointer::element(const std::string& id) {
  vela::VLBody* body = vela::Vela::inited() ? vela::Vela::vbox().curBody() : nullptr;
  if (!body || id.empty()) return nullptr;
  vela::VLElement* found = nullptr;
  const auto& pages = body->pages();
  for (auto it = pages.rbegin(); it != pages.rend() && !found; ++it) found = (*it)->getChildByID(id, true);
  return found && found->stage() ? found : nullptr;
}

// The right and bottom edges are exclusive: on a stage 800 wide, x = 0 is on it and x = 800 is
// not.
bool PagePointer::onStage(const rt::Point& p) const {
  return p.x >= 0 && p.y >= 0 && p.x < m_stage.stageWidth() && p.y < m_stage.stageHeight();
}

std::optional<rt::Point> PagePointer::checked(const rt::Point& p, const std::string& what, std::string& error) const {
  if (onStage(p)) return p;
  error = what + " is at " + text(p) + ", off the stage of " + std::to_string(m_stage.stageWidth()) + "x" +
          std::to_string(m_stage.stageHeight());
  return std::nullopt;
}

// The forms are tried in a fixed order: a plain number pair, then the two prefixes, then an
// element id. A pair needs no book page, so it works before one is shown. An id that itself looks
// like a pair or starts with a prefix is therefore read as that other form.
std::optional<rt::Point> PagePointer::locate(const std::string& address, std::string& error) const {
  if (auto p = pairOf(address)) return checked(*p, "the point", error);
  vela::VLPage* page = shownPage();
  if (!page) {
    error = "no book page is shown";
    return std::nullopt;
  }
  if (address.rfind("word:", 0) == 0) {
    const std::string word = address.substr(5);
    // The cast gives null when the page has no bank of this type, which ends in the same error as
    // an unknown word. When several pieces carry the same text, the first one still on the stage
    // is taken.
    auto* bank = dynamic_cast<vela::VLPuzzleSrcBox*>(page->puzzle_box());
    if (bank)
      for (const auto& piece : bank->puzzles())
        if (piece && piece->text() == word && piece->stage())
          return checked(centre(piece->getBounds(&m_stage)), "the word piece \"" + word + "\"", error);
    error = "no word piece \"" + word + "\" in the shown page's word bank";
    return std::nullopt;
  }
  if (address.rfind("blank:", 0) == 0) {
    const std::string n = address.substr(6);
    char* end = nullptr;
    // Blanks are numbered from 1, so "blank:2" reads blanks[1]. The whole rest must be a number,
    // and the separate test for an empty string is needed because strtol would report it as fully
    // consumed. A blank without a rectangle falls through to the error below.
    const long k = std::strtol(n.c_str(), &end, 10);
    auto* text = dynamic_cast<vela::VLActivityText*>(page->question_text());
    const auto blanks = text ? text->getVLBoxs() : std::vector<std::shared_ptr<vela::VLBox>>{};
    if (!n.empty() && !*end && k >= 1 && std::size_t(k) <= blanks.size() && blanks[std::size_t(k) - 1])
      if (auto r = blanks[std::size_t(k) - 1]->getGlobalRect()) return checked(centre(*r), "blank " + n, error);
    error = "no blank " + n + " in the shown page's question text";
    return std::nullopt;
  }
  // Without an "@" the whole address is the id. "card@10,5" splits into the id "card" and the
  // local point (10, 5).
  const std::size_t at = address.find('@');
  const std::string id = address.substr(0, at);
  vela::VLElement* e = element(id);
  if (!e) {
    error = "no element \"" + id + "\" on the shown page";
    return std::nullopt;
  }
  if (at == std::string::npos) return checked(centre(e->getBounds(&m_stage)), "the centre of \"" + id + "\"", error);
  auto local = pairOf(address.substr(at + 1));
  if (!local) {
    error = "\"" + address + "\" needs a point X,Y of the element after the @";
    return std::nullopt;
  }
  // The local point may lie outside the element; only its place on the stage is checked.
  return checked(e->localToGlobal(*local), "the point " + address.substr(at + 1) + " of \"" + id + "\"", error);
}

std::optional<std::vector<std::vector<rt::Point>>> PagePointer::guideStrokes(const std::string& id,
                                                                             std::string& error) const {
  // A missing element and one of another type both give null here, so they share one error.
  auto* draw = dynamic_cast<vela::VLDraw*>(element(id));
  if (!draw) {
    error = "no tracing element \"" + id + "\" on the shown page";
    return std::nullopt;
  }
  if (draw->points().empty()) {
    error = "the tracing element \"" + id + "\" has no guide points";
    return std::nullopt;
  }
  // A point that starts a stroke (move) lifts the pen before it.
  std::vector<std::vector<rt::Point>> strokes;
  for (const auto& pt : draw->points()) {
    // The first point opens a stroke even when its move flag is not set, so back() below has a
    // stroke to add to. Points flagged move, no move, move give two strokes, of two points and
    // one.
    if (strokes.empty() || pt.move) strokes.emplace_back();
    auto p = checked(draw->localToGlobal(rt::Point(pt.x, pt.y)),
                     "the guide point " + std::to_string(pt.x) + "," + std::to_string(pt.y) + " of \"" + id + "\"", error);
    // One guide point off the stage rejects the whole guide, so a caller never gets part of a
    // tracing.
    if (!p) return std::nullopt;
    strokes.back().push_back(*p);
  }
  return strokes;
}

std::optional<std::vector<rt::Point>> PagePointer::strokeOf(const std::string& id, const std::vector<std::string>& points,
                                                            std::string& error) const {
  vela::VLElement* e = element(id);
  if (!e) {
    error = "no element \"" + id + "\" on the shown page";
    return std::nullopt;
  }
  // An empty list of points gives an empty stroke, not an error, and stroke() does nothing with
  // it.
  std::vector<rt::Point> out;
  for (const std::string& text : points) {
    auto local = pairOf(text);
    if (!local) {
      error = "\"" + text + "\" is not a point X,Y";
      return std::nullopt;
    }
    auto p = checked(e->localToGlobal(*local), "the point " + text + " of \"" + id + "\"", error);
    if (!p) return std::nullopt;
    out.push_back(*p);
  }
  return out;
}

// Requires steps of at least 1: with 0 the inner loop makes no moves and the release happens at
// the first point. Three points with 8 steps make 16 moves and 17 clock steps, the last one before
// the release.
void PagePointer::stroke(const std::vector<rt::Point>& points, int steps) {
  if (points.empty()) return;
  rt::Point at = points.front();
  m_stage.pointerDown(at.x, at.y);
  for (std::size_t k = 1; k < points.size(); ++k) {
    const rt::Point from = at, to = points[k];
    for (int i = 1; i <= steps; ++i) {
      m_step();
      // The last step uses the target itself, so rounding cannot build up over a long stroke. From
      // x = 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100.
      at = i == steps ? to : rt::Point{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
      m_stage.pointerMove(at.x, at.y);
    }
  }
  // The final move gets a clock step of its own before the release, so what follows the pointer
  // can catch up with it while it is still pressed.
  m_step();
  m_stage.pointerUp(at.x, at.y);
}

}  // namespace app
