/*
 * Runs a load as a chain of callbacks: fonts, the book document, its page slots, the recorder if a
 * page speaks, then COMPLETE. Loading by index skips the book document and goes from the fonts
 * straight to the page documents. The steps share m_isLoading and m_generation, which current()
 * compares with the number begin() returned, so callbacks must carry that number along. Once
 * begin() has run, a failure clears m_isLoading before ERROR goes out, so a listener may start
 * another load from its handler.
 */
#include "vela/engine/loader/VLActivityLoader.h"

#include <charconv>
#include <optional>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/data/XmlNode.h"
#include "rt/net/HttpResponse.h"
#include "rt/net/UrlCodec.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/loader/VLBookURL.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

namespace vela {

namespace {

std::string attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).as_string(""); }

std::uint32_t uintAttr(const pugi::xml_node& n, const char* name) {
  pugi::xml_attribute a = n.attribute(name);
  return a ? StrUtil::nteUInt(a.value(), 0) : 0;
}

// The page model a book's root gives.
void setPageModel(const pugi::xml_node& root) {
  rt::Json o = {{"pageWidth", uintAttr(root, "activity_page_wdit")},
                {"pageHeight", uintAttr(root, "activity_page_height")},
                {"pageFix", 0},
                {"isDoublePage", false},
                {"isOneImgTwoPage", false},
                {"isOldTurn", false},
                {"isVerticalTurn", false},
                {"zoomLevel", 0}};
  Vela::instance().initVariable(o);
}

// A page made from a page document's node: owner the slot (base page) or none (popup).
std::shared_ptr<VLPage> makePage(const pugi::xml_node& node, VLContainer* owner) {
  VLElement::Made m = VLPage::getInstance(node, owner);
  if (!m.element) {
    // Callers decide what a null page means: a missing base page ends the load, a missing popup is
    // skipped.
    rt::trace("VLActivityLoader: page not made: ", m.error.empty() ? XMLUtil::getNodeName(node) : m.error);
    return nullptr;
  }
  return std::static_pointer_cast<VLPage>(m.element);
}

bool speaking(const VLPage& page) {
  return page.activity() && VLActivityLoader::isSpeakingCode(page.activity()->typeCode());
}

}  // namespace

VLActivityLoader& VLActivityLoader::instance() {
  static std::shared_ptr<VLActivityLoader> s = [] {
    // The constructor is private, so std::make_shared cannot be used. The lambda below calls
    // instance() when a page asks for a URL, not while this static is still being initialised.
    std::shared_ptr<VLActivityLoader> l(new VLActivityLoader());
    // Pages read the open book's URLs through the page host.
    VLPageHost::bookInfo = [](const std::string& key) { return VLActivityLoader::instance().getInfo(key); };
    return l;
  }();
  // The static runs its initialiser once; this puts the hook back if it was emptied since.
  if (!VLPageHost::bookInfo)
    VLPageHost::bookInfo = [](const std::string& key) { return VLActivityLoader::instance().getInfo(key); };
  return *s;
}

bool VLActivityLoader::isSpeakingCode(const std::string& code) {
  return code == VLActivity::TYPE_RECORD || code == VLActivity::TYPE_PORTFOLIO || code == VLActivity::TYPE_TALK ||
         code == VLActivity::TYPE_ROLE_PLAY;
}

std::string VLActivityLoader::getInfo(const std::string& key) const {
  auto it = m_objInfo.find(key);
  return it == m_objInfo.end() ? "" : it->second;
}

void VLActivityLoader::unload() {
  m_isLoading = false;
  // The flag alone would not stop old replies, because the next load sets it again. If load 4 is
  // replaced by load 5, a late reply carrying 4 fails the comparison.
  ++m_generation;
  if (m_loader) m_loader->close();
  m_loader.reset();
  m_pages.clear();
}

// Callbacks of the new load must capture the returned number. The counters and the recorder flag
// start from zero here, so nothing of the last load leaks into the progress or the recorder step.
unsigned VLActivityLoader::begin(bool byIdx) {
  Vela::instance().unload();
  unload();
  m_isLoading = true;
  m_isLoadByIdx = byIdx;
  m_recorderNeeded = false;
  m_pagesTotal = m_pagesDone = 0;
  return m_generation;
}

void VLActivityLoader::loadBookByURL(const std::string& url, bool isZPK, const std::string& zpkPath,
                                     bool useXMLBase) {
  // Both refusals come before begin(), so a running load goes on and an open book stays open.
  if (m_isLoading) return fail(LOADING, -1);
  if (isZPK && zpkPath.empty()) return fail(NO_PACKAGE_PATH, -1);
  VLConfig::isZPKFormat = isZPK;
  unsigned gen = begin(false);
  m_useXMLBase = useXMLBase;
  m_url = url;
  // Reads m_url when it runs, not when it is made, so in package mode it asks for the package name
  // set below.
  auto requestBook = [this, gen] {
    request(gen, m_url, [this](const std::string& text) { onBook(text); });
  };
  if (isZPK) {
    m_url = VLBookURL::packageName(url);
    std::string text;
    int id = 0;
    // The package is opened before the fonts load, so a bad package fails inside the caller's own
    // call, with the text and id that the manager filled in.
    if (!VLZPKManager::instance().parse(zpkPath, &text, &id)) {
      m_isLoading = false;
      return fail(text, id);
    }
    // A packaged entry answers inside the request: ask on the next frame, not inside the
    // caller's handler.
    loadFonts(gen, [this, gen, requestBook] {
      DelayPool::addDelay([this, gen, requestBook] {
        if (current(gen)) requestBook();
      }, 0);
    });
  } else {
    loadFonts(gen, requestBook);
  }
}

void VLActivityLoader::loadFonts(unsigned gen, std::function<void()> then) {
  // A download of an abandoned load would swallow this load's callbacks: start afresh.
  if (VLFontLoader::loadState() == LoadState::LOADING) VLFontLoader::destroy();
  VLFontLoader::load(
      [this, gen, then] {
        if (current(gen)) then();
      },
      [this, gen](double loaded, double total) {
        if (current(gen)) progress(loaded, total);
      },
      [this, gen](int code, const std::string& text) {
        if (!current(gen)) return;
        m_isLoading = false;
        fail(text, code);
      });
}

void VLActivityLoader::request(unsigned gen, const std::string& url, std::function<void(const std::string&)> done,
                                std::size_t maxBytes) {
  if (!current(gen)) return;
  auto loader = VLURLLoader::create(VLURLLoader::DataFormat::TEXT);
  loader->maxBody = maxBytes;
  // The listeners hold a weak pointer, since a shared one stored in the download's own listener
  // would keep the download alive for good. m_loader is the owner.
  std::weak_ptr<VLURLLoader> weak = loader;
  m_conns += loader->addEventListener(rt::Event::COMPLETE, [this, gen, weak, done](rt::Event&) {
    auto keep = weak.lock();  // the handler may start the next download
    if (!keep || !current(gen)) return;
    // Taken from the download, which keeps no copy of a page document once it is read.
    std::string text = keep->takeData();
    done(text);
  });
  auto onError = [this, gen, weak, maxBytes](rt::Event& e) {
    auto keep = weak.lock();
    if (!keep || !current(gen)) return;
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    m_isLoading = false;
    // A page document over its size limit cannot be read, as on the slot's own download.
    if (err && err->errorID == rt::NetError::BODY_TOO_LARGE && maxBytes != 0) return fail(BASE_PAGE_ERROR, -1);
    // Other failures keep the download's own text and id, including an oversized book document,
    // which is requested with maxBytes 0.
    fail(err ? err->text : std::string("download failed"), err ? err->errorID : -1);
  };
  m_conns += loader->addEventListener(rt::ErrorEvent::IO_ERROR, onError);
  m_conns += loader->addEventListener(rt::ErrorEvent::SECURITY_ERROR, onError);
  // Stored before the download starts because a packaged entry can answer inside loadByUrl. The
  // reply for page 1 then already puts page 2's download in m_loader, and a later assignment would
  // overwrite it with the finished one.
  m_loader = loader;
  loader->loadByUrl(url);
}

// A failure also ends the load, so callers just return when they get null.
XMLDocPtr VLActivityLoader::parse(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    m_isLoading = false;
    fail(NO_XML, -1);
    return nullptr;
  }
  XMLDocPtr doc = XMLUtil::toXML(text);
  if (doc && doc->document_element()) return doc;
  m_isLoading = false;
  // The parser's own message and code for text that is not well formed.
  rt::XmlError error;
  // The second parse serves the error text alone. A document that parsed but has no root element
  // gives NO_XML.
  if (!doc && !rt::parseXmlDocument(text, &error) && !error.message.empty()) fail(error.message, error.codeValue());
  else fail(NO_XML, -1);
  return nullptr;
}

void VLActivityLoader::onBook(const std::string& text) {
  XMLDocPtr doc = parse(text);
  if (!doc) return;
  pugi::xml_node root = doc->document_element();
  VLConfig::characterType = uintAttr(root, "data-character");

  VLBookURL::Attrs a{attr(root, "data-base-url"), attr(root, "data-common-url"), attr(root, "data-record-url")};
  VLBookURL::Resolved r = VLBookURL::resolve(m_url, a, m_useXMLBase, VLConfig::isZPKFormat, VLConfig::hostURL);
  // An empty host leaves the configured one in place.
  if (!r.host.empty()) VLConfig::hostURL = r.host;
  // These must be set before the first page is made, since pages ask for them through
  // VLPageHost::bookInfo.
  m_objInfo["data-base-url"] = r.base;
  m_objInfo["data-common-url"] = r.common;
  m_objInfo["data-record-url"] = r.record;
  setPageModel(root);

  std::vector<std::string> all;
  std::vector<std::pair<std::string, std::string>> stubs;
  bool partial = VLConfig::isPartialLoad;
  for (pugi::xml_node entry = root.first_child(); entry; entry = entry.next_sibling()) {
    if (entry.type() != pugi::node_element) continue;
    std::string url = VLBookURL::pageURL(r.base, attr(entry, "data-base-url"));
    // Collected in partial mode too, because a later entry can still switch the whole book to full
    // loading.
    all.push_back(url);
    if (!partial) continue;
    std::optional<rt::Json> codes = rt::parseJson(attr(entry, "activity_type"));
    if (!codes || !codes->is_array() || codes->empty()) {
      // One entry without a readable, non-empty code array ends partial loading for the whole
      // book: if the second of three fails, all three page documents are downloaded and the stubs
      // gathered so far go unused.
      partial = false;
      continue;
    }
    // The stub takes the first code, but the recorder check looks through the whole array, so a
    // speaking second code still prepares the recorder.
    stubs.emplace_back(url, StrUtil::nteString((*codes)[0], ""));
    for (const rt::Json& c : *codes)
      if (!m_recorderNeeded && isSpeakingCode(StrUtil::nteString(c, ""))) m_recorderNeeded = true;
  }
  if (partial) {
    prepareBodys(stubs);
  } else {
    m_recorderNeeded = false;  // found again from the pages themselves
    loadPages(std::move(all));
  }
}

// Called once the slot has its base page, so a slot whose page could not be made does not reach
// the view box. The slot is its own base body.
void VLActivityLoader::addBody(const std::shared_ptr<VLBody>& body) {
  body->setBaseBody(body.get());
  Vela::vbox().bodys().push_back(body);
}

void VLActivityLoader::prepareBodys(const std::vector<std::pair<std::string, std::string>>& stubs) {
  unsigned gen = m_generation;
  for (const auto& [url, code] : stubs) {
    XMLDocPtr stub = XMLUtil::getXMLByNodeName(VLPage::TAG);
    pugi::xml_node node = stub->first_child();
    // A single code string replaces the book's array: the codes ["rc","pf"] give
    // {"activity_type":"rc"}.
    node.append_attribute("data-activity").set_value(rt::jsonDump(rt::Json{{"activity_type", code}}).c_str());
    auto body = VLBody::getInstance();
    body->setBasePageURL(url);
    auto page = makePage(node, body.get());
    if (!page) {
      // The failed slot is handed back, while slots added in earlier rounds stay in the view box.
      body->returnMe();
      m_isLoading = false;
      return fail(BASE_PAGE_ERROR, -1);
    }
    body->addPage(page.get());
    addBody(body);
  }
  finish(gen);
}

void VLActivityLoader::loadPages(std::vector<std::string> urls) {
  if (!m_isLoading) return;
  m_pages = std::move(urls);
  m_pagesTotal = m_pages.size();
  m_pagesDone = 0;
  // Puts the bar back to 0 after the font progress. Later calls count documents instead, so 1 of 4
  // shows 25 percent.
  progress(0, 100);
  loadNextPage(m_generation);
}

void VLActivityLoader::loadNextPage(unsigned gen) {
  if (!current(gen)) return;
  // m_pagesDone is also the index of the next document. With two pages the requests use 0 and 1,
  // and 2 ends the chain; an empty list finishes at once. Loading one at a time keeps the slots in
  // list order.
  if (m_pagesDone >= m_pagesTotal) return finish(gen);
  request(gen, m_pages[m_pagesDone], [this, gen](const std::string& text) { onPage(gen, text); }, VLBody::maxPageBytes);
}

void VLActivityLoader::onPage(unsigned gen, const std::string& text) {
  XMLDocPtr doc = parse(text);
  if (!doc) return;
  pugi::xml_node root = doc->document_element();
  if (!VLBody::withinElementLimit(root)) {
    rt::trace("VLActivityLoader: page document has more than ", VLBody::maxPageElements, " elements");
    m_isLoading = false;
    return fail(BASE_PAGE_ERROR, -1);
  }
  // Loading by index has no book document, so the first page document supplies the page model and
  // these URLs, before its pages are made.
  if (m_isLoadByIdx && m_pagesDone == 0) {
    setPageModel(root);
    m_objInfo["data-common-url"] = attr(root, "data-common-url");
    m_objInfo["data-record-url"] = attr(root, "data-record-url");
  }
  // Text and comment nodes are passed over. The first element is the base page and the later ones
  // are popups, so three elements give one base page and two embeds.
  pugi::xml_node first = root.first_child();
  while (first && first.type() != pugi::node_element) first = first.next_sibling();
  auto body = first ? VLBody::getInstance() : nullptr;
  auto base = body ? makePage(first, body.get()) : nullptr;
  if (!base) {
    // No base page: the document counts as failed, the slots made so far stay.
    if (body) body->returnMe();
    m_isLoading = false;
    return fail(BASE_PAGE_ERROR, -1);
  }
  bool needs = speaking(*base);
  for (pugi::xml_node n = first.next_sibling(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (auto popup = makePage(n, nullptr)) {
      needs = needs || speaking(*popup);
      body->addEmbeds(popup.get());
    }
  }
  body->addPage(base.get());
  addBody(body);
  // Never set back to false here, so one speaking page or popup in any of the documents is enough.
  if (needs) m_recorderNeeded = true;
  // Raised before the report, so the progress includes this document and the next call takes the
  // following URL.
  ++m_pagesDone;
  progress(static_cast<double>(m_pagesDone), static_cast<double>(m_pagesTotal));
  // Passes on the number this reply came with: if a PROGRESS listener has just unloaded or begun
  // another load, the chain stops here.
  loadNextPage(gen);
}

void VLActivityLoader::finish(unsigned gen) {
  if (!current(gen)) return;
  auto complete = [this, gen] {
    // Checked again because the recorder may answer much later, after this load was abandoned.
    if (!current(gen)) return;
    m_isLoading = false;
    rt::Event e(rt::Event::COMPLETE);
    dispatchEvent(e);
  };
  if (!m_recorderNeeded) return complete();
  VLRecorderLoader::load(
      getInfo("data-record-url"), complete,
      [this, gen](double n, double total) {
        if (current(gen)) progress(n, total);
      },
      [this, gen](int code, const std::string& text) {
        if (!current(gen)) return;
        m_isLoading = false;
        fail(text, code);
      });
}

// Leaves m_isLoading alone, because it also reports a load refused while another is running;
// callers that end a load clear the flag first. The loader's own checks use id -1.
void VLActivityLoader::fail(const std::string& text, int id) {
  rt::trace("VLActivityLoader: ", text, " (", id, ")");
  rt::ErrorEvent e(rt::ErrorEvent::ERROR, text, id);
  dispatchEvent(e);
}

void VLActivityLoader::progress(double done, double total) {
  // A total of 0 shows 0 percent instead of dividing by it; 3 of 4 shows 75.
  Vela::progressBar().setProgressBar(total > 0 ? 100.0 * done / total : 0);
  if (!hasEventListener(rt::ProgressEvent::PROGRESS)) return;
  rt::ProgressEvent e(rt::ProgressEvent::PROGRESS, done, total);
  dispatchEvent(e);
}

void VLActivityLoader::loadByIdx(int activity_idx, const std::string& info_url, const std::string& edit_div) {
  // Passes the current character type, so it stays as it was. A negative index is dropped there,
  // leaving no page to load.
  loadByIdxs(std::to_string(activity_idx), info_url, edit_div, VLConfig::characterType);
}

void VLActivityLoader::loadByIdxs(const std::string& idxs, const std::string& info_url, const std::string& edit_div,
                                  unsigned characterType) {
  if (m_isLoading) return fail(LOADING, -1);
  VLConfig::isZPKFormat = false;
  unsigned gen = begin(true);
  VLConfig::characterType = characterType;
  m_url = info_url;
  std::vector<std::string> urls;
  std::size_t start = 0;
  // Splits at commas and keeps the valid indexes in order: "3, x,-1,07" gives requests for 3 and
  // 7. An empty string gives one empty item, which is dropped.
  while (start <= idxs.size()) {
    std::size_t end = idxs.find(',', start);
    if (end == std::string::npos) end = idxs.size();
    std::string item = idxs.substr(start, end - start);
    item.erase(0, item.find_first_not_of(" \t"));
    // For a blank item the line above erases everything, and npos + 1 wraps to 0 here, a valid
    // position in the empty string.
    item.erase(item.find_last_not_of(" \t") + 1);
    long long n = -1;
    auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
    // from_chars stops at the first character it cannot use, so the end is compared too: "12a" is
    // refused, and a number too large for long long sets ec.
    if (ec == std::errc() && p == item.data() + item.size() && n >= 0)
      urls.push_back(rt::url::appendQuery(info_url, "activity_idx=" + std::to_string(n) +
                                                         "&edit_div=" + rt::url::encodeComponent(edit_div)));
    // After the last item this is one past the length, which ends the loop.
    start = end + 1;
  }
  // With no valid index the fonts still load, and the empty list then ends in COMPLETE without
  // slots.
  loadFonts(gen, [this, urls] { loadPages(urls); });
}

}  // namespace vela
