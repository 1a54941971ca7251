#include "vela/engine/element/base/VLBody.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include <pugixml.hpp>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/core/Timer.h"
#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"
#include "rt/net/HttpResponse.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLEmbedPage.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "vela/engine/loader/VLURLLoader.h"

namespace vela {

namespace {

constexpr std::uint64_t kLoaderTag = 0x626f64796c64ull;  // listener tag of the page document download
constexpr std::uint64_t kPrefetchTag = 0x626f64797066ull;  // listener tag of the download ahead
constexpr std::uint64_t kFadeTag = 0x626f647966ull;      // listener tag of the fade timer
// A fading popup is opened fully on the fourth counted tick, so three intermediate alphas are
// drawn before it.
constexpr int kFadeTicks = 4;
// Start alpha of a popup opened without a fade; it stands until the first counted timer tick sets
// it to 1.
constexpr double kNoFadeAlpha = 0.8;
// A line that ends this close to the end of the media's range lets the media stay stopped.
constexpr double kEndSlackMs = 200;
constexpr const char* kMultimediaType = "mm";
constexpr const char* kMultimediaId = "activity_multimedia";
constexpr const char* kRecordId = "activity_record";

std::string typeOf(const VLPage* page) { return page && page->activity() ? page->activity()->typeCode() : ""; }

bool isSpeakingType(const std::string& t) { return t == "rc" || t == "tk" || t == "rp" || t == "ft"; }

std::shared_ptr<VLPage> holdOf(VLPage* page) { return std::static_pointer_cast<VLPage>(page->shared()); }

// Skips a page that is already pooled, so a popup listed in both m_pages and m_embeds can be
// passed in twice. The local hold keeps the page alive until it has left its parent, and a
// throwing release is traced so that the caller's loop still reaches the remaining pages.
void returnPage(VLPage* page) {
  if (!page || page->inPool()) return;
  auto keep = holdOf(page);
  try {
    page->returnMe();
  } catch (const std::exception& ex) {
    rt::trace("page release failed: ", ex.what());
  }
  page->removeFromParent();
}

}  // namespace

VLBody::VLBody() : VLPooled(TAG, false) {
  // The slot lays its pages out in the open book's page rectangle, read at each use.
  setGeom(std::make_unique<VLBodyGeom>(this, [] { return VLPageHost::pageRect ? VLPageHost::pageRect() : rt::Rectangle(); }));
}

VLBody::~VLBody() {
  if (m_loader) m_loader->close();
  if (m_prefetch) m_prefetch->close();
  if (m_timer) m_timer->stop();
}

// Refills an empty free list with POOL_GROWTH slots, then hands out the last one. A reused slot is
// brought back to its starting state by setUp, not by its constructor.
std::shared_ptr<VLBody> VLBody::getInstance() {
  auto& pool = freeList();
  if (pool.empty())
    for (std::size_t i = 0; i < POOL_GROWTH; ++i) {
      auto b = std::make_shared<VLBody>();
      b->setInPool(true);
      pool.push_back(std::move(b));
    }
  std::shared_ptr<VLBody> b = std::move(pool.back());
  pool.pop_back();
  b->setInPool(false);
  b->setUp();
  return b;
}

void VLBody::setUp() {
  VLContainer::init(pugi::xml_node(), nullptr);
  setLoadState(LoadState::INITED);
  setContentLoaded(false);
  // Background and icon count as loaded from the start, so the slot does not wait for either layer
  // to report.
  setBgLoaded(true);
  setIconLoaded(true);
  setVisible(true);
  setAlpha(1);
  m_qnum = 0;
  m_baseLoadCnt = 0;
  m_basePageURL.clear();
  m_unic = StrUtil::getUnic();
  // The lists are simply emptied here; returning the pages themselves is the work of
  // releaseContent, which returnMe runs beforehand.
  m_pages.clear();
  m_embeds.clear();
  m_embedPages.clear();
  m_held.clear();
  m_syncObj = nullptr;
  m_isComplete = false;
  m_fadeInPage = nullptr;
  m_idx = -1;
}

void VLBody::setBasePageURL(std::string url) { m_basePageURL = std::move(url); }

VLPage* VLBody::basePage() const {
  if (m_pages.empty()) {
    rt::trace("VLBody.basePage", " ", -1);
    return nullptr;
  }
  return m_pages.front();
}

std::vector<Action*> VLBody::allActions() const {
  if (m_pages.empty()) {
    rt::trace("VLBody.allActions", " ", -1);
    return {};
  }
  return m_pages.front()->allActions();
}

// --- loading --------------------------------------------------------------------------------

bool VLBody::load() {
  // With partial loading and a URL, the slot fetches its own document first. A slot that is
  // unloaded or already loaded refuses; one not yet loading starts a new series of tries from
  // zero; otherwise the container's own load goes on.
  if (VLConfig::isPartialLoad && !m_basePageURL.empty()) {
    if (loadState() == LoadState::UNLOAD || loadState() >= LoadState::LOADED) return false;
    if (m_baseLoadCnt < BASE_LOADED && loadState() < LoadState::LOADING) {
      setLoadState(LoadState::LOADING);
      m_baseLoadCnt = 0;
      startDownload();
      return true;
    }
    return VLContainer::load();
  }
  // Nothing to download here: the base counts as loaded and the container loads the content it
  // already has.
  m_baseLoadCnt = BASE_LOADED;
  return VLContainer::load();
}

void VLBody::prefetch() {
  if (!VLConfig::isPartialLoad || m_basePageURL.empty() || loadState() >= LoadState::LOADING || hasPrefetch()) return;
  m_prefetch = VLURLLoader::create(VLURLLoader::DataFormat::TEXT);
  m_prefetch->maxBody = maxPageBytes;
  VLURLLoader* loader = m_prefetch.get();
  const rt::ListenerKey key{this, kPrefetchTag};
  m_conns += loader->addEventListener(rt::Event::COMPLETE, key, [this, loader](rt::Event&) {
    if (m_prefetch.get() == loader) m_prefetched = loader->takeData();
  });
  auto onError = [this, loader](rt::Event&) {
    // The load that follows downloads the document itself, with its tries.
    if (m_prefetch.get() == loader) m_prefetchFailed = true;
  };
  m_conns += loader->addEventListener(rt::ErrorEvent::IO_ERROR, key, onError);
  m_conns += loader->addEventListener(rt::ErrorEvent::SECURITY_ERROR, key, onError);
  loader->loadByUrl(m_basePageURL);
}

void VLBody::dropPrefetch() {
  if (m_prefetch) m_prefetch->close();
  m_prefetch.reset();
  m_prefetched.reset();
  m_prefetchFailed = false;
}

void VLBody::startDownload() {
  const std::uint64_t gen = ++m_loadGen;
  if (m_loader) m_loader->close();
  if (m_prefetched) {
    // Fetched ahead: built now, as a loader answering from memory does.
    const std::string text = std::move(*m_prefetched);
    dropPrefetch();
    onDownloaded(gen, true, text, 0);
    return;
  }
  if (m_prefetchFailed) dropPrefetch();
  if (m_prefetch) {
    // The download ahead is still running: its answer is this load's.
    m_loader = std::move(m_prefetch);
    VLURLLoader* loader = m_loader.get();
    loader->removeEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, kPrefetchTag});
    loader->removeEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, kPrefetchTag});
    loader->removeEventListener(rt::ErrorEvent::SECURITY_ERROR, rt::ListenerKey{this, kPrefetchTag});
    listenToDownload(gen, loader);
    return;
  }
  m_loader = VLURLLoader::create(VLURLLoader::DataFormat::TEXT);
  m_loader->maxBody = maxPageBytes;
  VLURLLoader* loader = m_loader.get();
  listenToDownload(gen, loader);
  loader->loadByUrl(m_basePageURL);
}

void VLBody::listenToDownload(std::uint64_t gen, VLURLLoader* loader) {
  const rt::ListenerKey key{this, kLoaderTag};
  m_conns += loader->addEventListener(rt::Event::COMPLETE, key, [this, gen, loader](rt::Event&) {
    onDownloaded(gen, true, loader->data(), 0);
  });
  auto onError = [this, gen](rt::Event& e) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    onDownloaded(gen, false, err ? err->text : std::string(), err ? err->errorID : 0);
  };
  m_conns += loader->addEventListener(rt::ErrorEvent::IO_ERROR, key, onError);
  m_conns += loader->addEventListener(rt::ErrorEvent::SECURITY_ERROR, key, onError);
}

void VLBody::onDownloaded(std::uint64_t generation, bool ok, const std::string& text, int id) {
  // A reply of an earlier try, load or use of this slot is not ours any more.
  if (generation != m_loadGen || loadState() != LoadState::LOADING) return;
  if (!ok) {
    // A document over the size limit is a document that cannot be read, not a download fault.
    if (id == rt::NetError::BODY_TOO_LARGE) failedTry(LOAD_ERROR_TEXT, -1);
    else failedTry(text, id);
    return;
  }
  // A parse or build that throws counts as a failed try like an unreadable document, so the retry
  // path handles both.
  bool built = false;
  try {
    built = buildPages(text);
  } catch (const std::exception& ex) {
    rt::trace("page document failed: ", ex.what());
  }
  if (!built) failedTry(LOAD_ERROR_TEXT, -1);
}

bool VLBody::buildPages(const std::string& text) {
  // The runtime's guarded parse, with its nesting limit; prefixes need no declaration here.
  rt::XmlParseOptions options;
  options.strictNamespaces = false;
  rt::XmlError error;
  auto doc = rt::parseXmlDocument(text, &error, options);
  if (!doc) {
    rt::trace("page document not read: ", error.message, ": ", m_basePageURL);
    return false;
  }
  pugi::xml_node root = doc->document_element();
  if (!withinElementLimit(root)) {
    rt::trace("page document has more than ", maxPageElements, " elements: ", m_basePageURL);
    return false;
  }
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) children.push_back(c);
  // A document without a page is a failed document.
  if (children.empty()) return false;

  // The first element child becomes the base page and is owned by this slot at once. Later
  // children are made without an owner and get one when addPage opens them as popups.
  VLElement::Made made = VLPage::getInstance(children.front(), this);
  auto base = std::dynamic_pointer_cast<VLPage>(made.element);
  if (!base) {
    if (made.element) made.element->returnMe();
    return false;
  }
  // The old pages go back only after the new base exists. They can be the base of an earlier
  // failed try or the placeholder that unloadBasePage left.
  for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) returnPage(*it);
  m_pages.clear();
  addPage(base.get());

  for (std::size_t i = 1; i < children.size(); ++i) {
    VLElement::Made m = VLPage::getInstance(children[i], nullptr);
    auto page = std::dynamic_pointer_cast<VLPage>(m.element);
    if (!page) {
      if (m.element) m.element->returnMe();
      return false;
    }
    // The hold is stored before addEmbeds runs, which then finds it and adds no second one. If a
    // later child turns out not to be a page, failedTry drops the embedded pages gathered so far.
    m_held.push_back(page);
    addEmbeds(page.get());
  }

  setBaseBody(this);
  setVisible(true);
  changedGeomMatrix();
  initRelated();
  // Listening starts before load(), so a base page that completes during the call is still heard.
  listenTo(base.get());
  m_baseLoadCnt = BASE_LOADED;
  // A base page that refuses to load and is still below LOADING will send no completion to wait
  // for, so the slot finishes its content itself.
  if (!base->load() && base->loadState() < LoadState::LOADING) contentLoadComplete();
  return true;
}

// The root counts too: with a limit of 3, a root with two child elements passes, and a third child
// makes the count 4 and ends the walk with false. Text and comment nodes are walked over but not
// counted.
bool VLBody::withinElementLimit(const pugi::xml_node& root) {
  // Walks the tree without recursion, stopping at the first element past the limit.
  std::size_t count = 0;
  for (pugi::xml_node n = root; n;) {
    if (n.type() == pugi::node_element && ++count > maxPageElements) return false;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    // Back at the root means the whole tree was seen; stepping to a sibling from there would leave
    // the tree.
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return true;
}

void VLBody::failedTry(const std::string& text, int id) {
  // Every try builds the embedded pages afresh.
  dropEmbeds();
  // Counts the failed try, then decides: if LOAD_TRIES were 3, the first two failures would start
  // another download and the third would report the error. The state stays LOADING between tries,
  // which the delayed retry and onDownloaded both check.
  if (++m_baseLoadCnt < LOAD_TRIES) {
    std::weak_ptr<rt::DisplayObject> self = shared();
    const std::uint64_t gen = m_loadGen;
    auto retry = [self, gen, this] {
      // The weak pointer is tested first because the other two tests read members of the slot,
      // which may be gone by then.
      if (self.expired() || gen != m_loadGen || loadState() != LoadState::LOADING) return;
      startDownload();
    };
    // Without the frame scheduler the next try starts on the next turn of the loop rather
    // than never.
    if (DelayPool::allocated()) DelayPool::addDelay(retry, 1);
    else rt::setTimeout(retry, 0);
    return;
  }
  // The state falls back before the error goes out, so a listener does not find the slot still
  // marked as loading.
  setLoadState(LoadState::INITED);
  rt::ErrorEvent e(rt::ErrorEvent::ERROR, text, id);
  dispatchEvent(e);
}

void VLBody::dropEmbeds() {
  for (auto& h : m_embedPages) h->unload();
  m_embedPages.clear();
  for (auto it = m_embeds.rbegin(); it != m_embeds.rend(); ++it) returnPage(*it);
  m_embeds.clear();
  // Gives up the holds of pages that reached the pool; a page that did not get there stays held.
  std::erase_if(m_held, [](const std::shared_ptr<VLPage>& p) { return p->inPool(); });
}

// --- pages ----------------------------------------------------------------------------------

void VLBody::addPage(VLPage* page) {
  // Adding a page twice is harmless: a popup that is opened again keeps its place in the list.
  if (!page || std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end()) return;
  // A page belongs to one slot at a time, so the other slot first runs its own closing steps for
  // it.
  if (VLContainer* other = page->owner(); other && other != this && other->isBody()) {
    static_cast<VLBody*>(other)->removePage(page);
    page->setOwner(nullptr);
  }
  m_pages.push_back(page);
  page->setOwner(this);
  contentBox()->addChild(page->shared());
}

// Appends to m_embeds and m_embedPages together, so that the same index means the same page in
// both; setBlankUserInput relies on this.
void VLBody::addEmbeds(VLPage* page) {
  if (!page || std::find(m_embeds.begin(), m_embeds.end(), page) != m_embeds.end()) return;
  if (std::none_of(m_held.begin(), m_held.end(), [page](const auto& p) { return p.get() == page; }))
    m_held.push_back(holdOf(page));
  m_embeds.push_back(page);
  m_embedPages.push_back(std::make_shared<VLEmbedPage>(holdOf(page)));
}

VLPage* VLBody::findEmbeds(std::int32_t activityIdx) const {
  for (VLPage* p : m_embeds)
    if (p->activity_idx() == activityIdx) return p;
  return nullptr;
}

void VLBody::setBaseBody(VLElement* body) {
  VLElement::setBaseBody(body);
  for (VLPage* p : m_embeds) p->setBaseBody(body);
  if (!m_pages.empty()) m_pages.front()->setBaseBody(body);
}

// Returns false when a listener prevented the event's default, which callers use as a veto on
// opening or closing. Without a view box nobody can object, so the answer is true.
bool VLBody::dispatchOnViewBox(const char* type) const {
  rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr;
  if (!box) return true;
  VelaEvent e(type);
  box->dispatchEvent(e);
  return !e.isDefaultPrevented();
}

bool VLBody::isCurrent() const { return VLPageHost::currentBody && VLPageHost::currentBody() == this; }

// --- popups ---------------------------------------------------------------------------------

bool VLBody::popupEmbed(VLPage* page, bool fade, const std::string& unic) {
  if (!page) return false;
  std::shared_ptr<VLUserInput> input;
  for (const auto& h : m_embedPages)
    if (h->page().get() == static_cast<IActivityPage*>(page)) input = h->getInput(unic);
  // The veto is asked before the page is added or the fade state is touched, so a refused popup
  // leaves the slot's page list as it was.
  if (!dispatchOnViewBox(VelaEvent::POPUP_OPENING)) return false;
  // One fade at a time: a popup still fading in is opened fully before the next one fades.
  if (m_fadeInPage && m_fadeInPage != page) finishFade();

  addPage(page);
  if (page->loadState() < LoadState::LOADING) page->load();
  if (VLActivity* model = page->activity()) model->setInputObj(input);

  if (!m_timer) {
    m_timer = std::make_shared<rt::Timer>(FADE_MS);
    m_conns += m_timer->addEventListener(rt::TimerEvent::TIMER, rt::ListenerKey{this, kFadeTag},
                              [this](rt::Event& e) { onFadeTick(e); });
  } else {
    m_timer->reset();
  }
  m_fadeInPage = page;
  // Without a fade one tick is enough: the count goes from 0 to 1, which is not below 1, and
  // finishFade runs at once.
  m_fadeCount = fade ? kFadeTicks : 1;
  m_fadeTick = 0;
  page->setAlpha(fade ? 0 : kNoFadeAlpha);
  m_timer->start();
  return true;
}

void VLBody::onFadeTick(rt::Event&) {
  if (!m_fadeInPage || m_fadeInPage->loadState() == LoadState::UNLOAD) {
    // The page went back to its pool while fading.
    m_fadeInPage = nullptr;
    m_timer->stop();
    return;
  }
  // Ticks are not counted until the page is initialised, so a slow page does not use up its fade
  // unseen.
  if (m_fadeInPage->loadState() < LoadState::INITED) return;
  // The alpha follows a quarter sine wave: with a count of 4 the ticks give about 0.38, 0.71 and
  // 0.92, and the fourth calls finishFade, which sets 1.
  if (++m_fadeTick < m_fadeCount)
    m_fadeInPage->setAlpha(std::sin(double(m_fadeTick) / m_fadeCount * std::numbers::pi / 2));
  else
    finishFade();
  if (rt::Runtime* r = rt::Runtime::currentOrNull()) r->invalidate();
}

void VLBody::finishFade() {
  VLPage* page = m_fadeInPage;
  // Cleared before anything is played or dispatched, so a listener that opens or closes a popup
  // meets no fade in progress.
  m_fadeInPage = nullptr;
  if (m_timer) m_timer->stop();
  if (!page) return;
  page->setAlpha(1);
  if (ActionPageManager* am = page->actionManager()) {
    ActionManager::addPageManager(am);
    am->play();
  }
  page->playElement(false);
  dispatchOnViewBox(VelaEvent::POPUP_OPENED);
}

// Closes a popup. The base page and pages not in this slot are refused with false, as is a close
// that a listener vetoes; the veto is asked only while this slot is the current one.
bool VLBody::removePage(VLPage* page) {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  if (it == m_pages.end() || it == m_pages.begin()) return false;
  const bool current = isCurrent();
  if (current) {
    if (!dispatchOnViewBox(VelaEvent::POPUP_CLOSING)) return false;
    page->initCommon(false);
    page->pauseElement();
  }
  m_pages.erase(it);
  // A popup closed while still fading in never reports itself opened.
  if (m_fadeInPage == page) {
    m_fadeInPage = nullptr;
    m_timer->stop();
  }
  if (page->owner() == this) page->removeFromParent();
  if (current) {
    if (ActionPageManager* am = page->actionManager()) {
      am->pause();
      ActionManager::removePageManager(am);
    }
    // True means the next linked popup takes over or the media stays stopped at its end, and
    // POPUP_CLOSED is not sent.
    if (goOnAfterPopup()) return true;
    dispatchOnViewBox(VelaEvent::POPUP_CLOSED);
  }
  page->setOwner(nullptr);
  return true;
}

// Decides what follows a closed popup on a multimedia page: the script line's next linked popup, a
// rest at the end of the media, or resumed playback. Only the last of these returns false, as do
// pages without such a media element.
bool VLBody::goOnAfterPopup() {
  VLPage* base = m_pages.empty() ? nullptr : m_pages.front();
  if (!base || typeOf(base) != kMultimediaType) return false;
  VLElement* media = base->getChildByID(kMultimediaId, true);
  if (!media) return false;
  auto* mm = dynamic_cast<IPageMultimedia*>(media);
  IPageSyncPanel* panel = mm ? mm->syncPanel() : nullptr;
  if (m_syncObj && panel) {
    const std::vector<SyncLink> links = m_syncObj->linkedActivities();
    for (int i = std::max(0, m_syncObj->activity_idx()); i < int(links.size()); ++i) {
      // The position moves on before the lookup, so a link without an embedded page is passed over
      // for good. With two links and position 1, the second opens and the position becomes 2; the
      // next close finds none left.
      m_syncObj->setActivity_idx(i + 1);
      VLPage* next = findEmbeds(links[std::size_t(i)].idx);
      if (!next) continue;
      if (links[std::size_t(i)].useCommon) {
        next->initCommon(true);
        panel->setCommonUse(true);
        panel->setIndex(panel->lineIndex(m_syncObj));
        next->setCommonSyncObj(m_syncObj, panel, media);
      }
      media->pauseElement();
      popupEmbed(next, false, links[std::size_t(i)].unic);
      return true;
    }
  }
  // For a range ending at 10000 ms, a line that ends at 9800 or later leaves the media stopped but
  // in its playing state; one ending at 9799 resumes playback.
  if (mm && mm->hasPlayer() && m_syncObj && m_syncObj->endTime() >= mm->playerEndTime() - kEndSlackMs) {
    mm->setStatePlay();
    return true;
  }
  media->playElement(true);
  return false;
}

// --- completion and records -----------------------------------------------------------------

bool VLBody::isComplete() const {
  auto has = [](VLPage* p) { return p->isHaveCompleteAction(); };
  if (std::any_of(m_pages.begin(), m_pages.end(), has) || std::any_of(m_embeds.begin(), m_embeds.end(), has))
    return m_isComplete;
  return true;
}

void VLBody::setIsComplete(bool v) {
  m_isComplete = v;
  if (v) dispatchOnViewBox(VelaEvent::PAGE_COMPLETE);
}

// The base page's record comes first and the embedded pages' records follow in document order.
// Without a base activity the list is empty, even if embedded pages exist.
Json VLBody::userInputs(bool last) const {
  Json list = Json::array();
  VLPage* base = m_pages.empty() ? nullptr : m_pages.front();
  VLActivity* model = base ? base->activity() : nullptr;
  if (!model) return list;
  list.push_back(last ? model->lastUserInput() : model->userInputCache());
  for (const auto& h : m_embedPages) {
    if (last) h->setLastUserInputs(list);
    else h->setUserInputs(list);
  }
  return list;
}

Json VLBody::getUserInputs() const { return userInputs(false); }
Json VLBody::getLastUserInputs() const { return userInputs(true); }

bool VLBody::setBlankUserInput(std::int32_t activityIdx, const std::string& unic, bool flag) {
  for (std::size_t i = 0; i < m_embedPages.size() && i < m_embeds.size(); ++i) {
    if (m_embeds[i]->activity_idx() != activityIdx) continue;
    VLActivity* model = m_embeds[i]->activity();
    m_embedPages[i]->setBlankUserInput(unic, flag, model ? StrUtil::nteString(model->correct_answer(), "") : "");
    return true;
  }
  return false;
}

std::optional<Json> VLBody::getRecgResultObject() const {
  // The first speaking page with a record element settles the answer, even when its result is
  // empty; later pages are not asked.
  for (VLPage* p : m_pages) {
    if (!isSpeakingType(typeOf(p))) continue;
    if (auto* rec = dynamic_cast<IPageRecordResult*>(p->getChildByID(kRecordId, true)))
      return rec->getResultObject();
  }
  return std::nullopt;
}

// --- play, reset, release -------------------------------------------------------------------

void VLBody::playBasePage() {
  VLPage* base = m_pages.empty() ? nullptr : m_pages.front();
  if (!base) return;
  if (ActionPageManager* am = base->actionManager()) am->play();
  base->playElement(false);
}

void VLBody::pauseBasePage() {
  VLPage* base = m_pages.empty() ? nullptr : m_pages.front();
  if (!base) return;
  if (ActionPageManager* am = base->actionManager()) am->pause();
  base->pauseElement();
}

void VLBody::changedViewRatio() {
  if (!m_pages.empty()) m_pages.front()->changedViewRatio();
  for (VLPage* p : m_embeds) p->changedViewRatio();
}

void VLBody::initElement() {
  VLElement::initElement();
  if (m_fadeInPage) {
    m_fadeInPage = nullptr;
    m_timer->stop();
  }
  // Takes popups off from the top until the base is left. No closing events are sent, so no
  // listener can veto the reset.
  while (m_pages.size() > 1) {
    VLPage* p = m_pages.back();
    m_pages.pop_back();
    if (p->owner() != this) continue;
    if (ActionPageManager* am = p->actionManager()) {
      am->stop();
      ActionManager::removePageManager(am);
    }
    p->initElement();
    p->initCommon(true);
    p->removeFromParent();
    p->setOwner(nullptr);
  }
  // Closed embedded pages are reset as well, since they keep their state between openings.
  for (VLPage* p : m_embeds) {
    if (ActionPageManager* am = p->actionManager()) am->stop();
    p->initElement();
    p->initCommon(true);
    p->removeFromParent();
    if (p->owner() == this) p->setOwner(nullptr);
  }
  for (auto& h : m_embedPages) h->gotoBegin();
  if (!m_pages.empty()) m_pages.front()->initElement();
  m_syncObj = nullptr;
  m_isComplete = false;
}

void VLBody::releaseContent() {
  ++m_loadGen;
  if (m_loader) m_loader->close();
  dropPrefetch();
  for (VLElement* c : childElements()) {
    stopListening(c);
    if (!c->inPool()) {
      try {
        c->returnMe();
      } catch (const std::exception& ex) {
        rt::trace("element release failed: ", ex.what());
      }
    }
    c->removeFromParent();
  }
  for (auto& h : m_embedPages) h->unload();
  m_embedPages.clear();
  for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it) returnPage(*it);
  for (auto it = m_embeds.rbegin(); it != m_embeds.rend(); ++it) returnPage(*it);
  m_pages.clear();
  m_embeds.clear();
  m_held.clear();
  m_fadeInPage = nullptr;
  m_syncObj = nullptr;
  m_baseLoadCnt = 0;
}

void VLBody::returnMe() {
  // A second return does nothing, so the slot is not released or pooled twice.
  if (inPool()) return;
  releaseContent();
  m_basePageURL.clear();
  if (m_timer) {
    m_timer->stop();
    m_timer.reset();
  }
  contentBox()->setMask(nullptr);
  m_isComplete = false;
  m_idx = -1;
  setLoadState(LoadState::INITED);
  setContentLoaded(false);
  VLPooled::returnMe();
}

// Frees a loaded page but keeps the slot usable: the URL stays and releaseContent sets the try
// count to zero, so a later load() downloads the document again.
void VLBody::unloadBasePage() {
  if (!VLConfig::isPartialLoad || !isBaseLoaded() || m_pages.empty()) return;
  // Read now because releaseContent gives the page back.
  const std::string type = typeOf(m_pages.front());
  releaseContent();
  if (m_timer) m_timer->stop();
  setVisible(false);
  setLoadState(LoadState::INITED);
  setContentLoaded(false);

  // Builds a placeholder page that carries just the activity type, for example
  // {"activity_type":"mm"}, so the slot still has a base page of the same type until buildPages
  // replaces it.
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("zeto:page");
  Json activity = Json::object();
  activity["activity_type"] = type;
  node.append_attribute("data-activity") = activity.dump().c_str();
  VLElement::Made made = VLPage::getInstance(node, this);
  if (auto stub = std::dynamic_pointer_cast<VLPage>(made.element)) addPage(stub.get());
  setBaseBody(this);
}

}  // namespace vela
