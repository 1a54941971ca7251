#pragma once
// What a page needs of the parts that hold it: the open book's resolved URLs, its page
// rectangle, the view box that receives the page's engine events, whether a page is the current slot's base page,
// the open content package, the engine's temporary folder and the link executor. The engine
// root, the view box and the book loader install these; until then they answer "nothing". The package questions
// go to the content package manager unless a host answers them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>

#include "rt/core/Geom.h"

namespace rt {
class EventDispatcher;
}

namespace vela {

class LinkData;
class VLBody;
class VLPage;
class ZETOPROGRESS;

struct VLPageHost {
  // The book loader's resolved URL under "data-base-url" or "data-common-url".
  static inline std::function<std::string(const std::string& key)> bookInfo;
  // The view box (engine events are sent on it).
  static inline std::function<rt::EventDispatcher*()> viewBox;
  // The page rectangle of the open book, in which slots lay out their pages (none: an
  // empty rectangle).
  static inline std::function<rt::Rectangle()> pageRect;
  // The view box's current slot (none: no slot is current).
  static inline std::function<VLBody*()> currentBody;
  // The slot before the given one in the open book (none: the first, or no book).
  static inline std::function<VLBody*(const VLBody& body)> previousBody;
  // The question number a slot takes: the number of the slot before it plus 1, or 1 for the
  // first (none: 1).
  static inline std::function<int(const VLBody& body)> bodyQNUM;
  // Turns one page forward or back when a neighbour exists and no turn runs.
  static inline std::function<void(bool forward)> flip;
  // Whether the page is the base page of the view box's current slot.
  static inline std::function<bool(const VLPage& page)> isCurrentBasePage;
  // Runs a content link (of an action or of rich text) for the page that holds it (null: no
  // page holds it).
  static inline std::function<void(const LinkData& link, VLPage* page)> clickLink;
  // Whether the open content package holds an entry under exactly this name (none: the
  // package manager answers).
  static inline std::function<bool(const std::string& name)> packageHas;
  // The engine's temporary folder (packaged media copied out to files); empty when none
  // (none: the open package's folder).
  static inline std::function<std::string()> engineTempDir;
  // A uniform random number in [0, 1) (the choice among several answer sounds, the colours
  // of picked words); none: the C library's generator.
  static inline std::function<double()> random;
  // floor(random x count), held below count (0 for a count of 0).
  static std::size_t randomIndex(std::size_t count) {
    if (count == 0) return 0;
    const double r = random ? random() : double(std::rand()) / (double(RAND_MAX) + 1);
    const double i = std::floor(std::max(0.0, r) * double(count));
    return i >= double(count) ? count - 1 : std::size_t(i);
  }
  // The speaking element's search form of a sentence (none: the sentence as it is).
  static inline std::function<std::string(const std::string&)> toRecgSearch;
  // The engine's single progress bar (none: whoever shows a bar keeps one of its own).
  static inline std::function<ZETOPROGRESS*()> progressBar;

  static void reset() {
    bookInfo = nullptr;
    viewBox = nullptr;
    pageRect = nullptr;
    currentBody = nullptr;
    previousBody = nullptr;
    bodyQNUM = nullptr;
    flip = nullptr;
    isCurrentBasePage = nullptr;
    clickLink = nullptr;
    packageHas = nullptr;
    engineTempDir = nullptr;
    random = nullptr;
    toRecgSearch = nullptr;
    progressBar = nullptr;
  }
};

}  // namespace vela
