/*
 * Holds the single engine object and connects it to the pages, the stage and the links in the
 * content. init binds the frame services to a stage and stores the configuration; initVariable
 * then takes the book's page measures, from which getBodyRect works out the area that the view box
 * draws and clips. Page code reaches the view box through the hooks set on VLPageHost, and a
 * clicked link comes back through clickLink, which hands it on by type. unload gives up the book
 * but keeps the engine object for the next one.
 */
#include "vela/engine/Vela.h"

#include <algorithm>
#include <charconv>

#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "rt/net/UrlOpener.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/LinkData.h"
#include "vela/common/cursors/CustomCursor.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/common/player/MediaPlayer.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLActivityLoader.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/loader/VLImgLoader.h"
#include "vela/engine/loader/VLMediaLoader.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/tfl/VLXhtmlParser.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

namespace vela {

Vela::Vela() : m_vbox(rt::make<VLViewBox>()) {}

Vela& Vela::instance() {
  // Made on first use and kept for the run (never destroyed after the runtime's end).
  if (!s_instance) {
    s_instance = new Vela();
    installHooks();
  }
  return *s_instance;
}

VLViewBox& Vela::vbox() { return *instance().m_vbox; }

ZETOPROGRESS& Vela::progressBar() {
  // Held through a pointer that is never deleted, like the engine object, so no destructor runs
  // for it at program exit.
  static std::shared_ptr<ZETOPROGRESS>* bar = new std::shared_ptr<ZETOPROGRESS>(rt::make<ZETOPROGRESS>());
  return **bar;
}

// The hooks capture nothing and look up the engine when they are called, so installing them again
// only replaces them with equal ones.
void Vela::installHooks() {
  VLPageHost::viewBox = []() -> rt::EventDispatcher* { return &vbox(); };
  VLPageHost::pageRect = [] { return instance().getBodyRect(); };
  VLPageHost::currentBody = [] { return vbox().curBody(); };
  VLPageHost::previousBody = [](const VLBody& body) -> VLBody* {
    auto& list = vbox().bodys();
    // Starts at 1 because the first slot has none before it; the first slot and an unlisted one
    // both give null.
    for (std::size_t i = 1; i < list.size(); ++i)
      if (list[i].get() == &body) return list[i - 1].get();
    return nullptr;
  };
  // The cast only fits the parameter type: getBodyQNUM uses the pointer for comparison and does
  // not change the slot.
  VLPageHost::bodyQNUM = [](const VLBody& body) { return vbox().getBodyQNUM(const_cast<VLBody*>(&body)); };
  VLPageHost::flip = [](bool forward) { vbox().flip(forward); };
  VLPageHost::isCurrentBasePage = [](const VLPage& page) {
    VLBody* b = vbox().curBody();
    return b && !b->pages().empty() && b->basePage() == &page;
  };
  VLPageHost::clickLink = [](const LinkData& link, VLPage* page) { clickLink(link, page); };
  VLPageHost::progressBar = [] { return &progressBar(); };
}

void Vela::init(rt::Stage& stage, const std::string& defaultFont, const std::string& hostURL,
                const std::string& mediaServer, bool bModifyMediaURL, bool bResetFlip) {
  stage.setScaleMode(rt::StageScaleMode::NoScale);
  stage.setAlign(rt::StageAlign::TopLeft);
  // The frame services belong to one stage: a new runtime's stage gets its own.
  const bool newStage = s_stage.expired() || s_stage.lock().get() != &stage;
  // s_stage does not keep its stage alive, so an expired one counts as new even if the next stage
  // happens to sit at the same address. The old services are released before s_inited falls, and
  // the block below then builds them for the new stage. A repeated call with the same stage skips
  // both blocks and only renews the configuration.
  if (s_inited && newStage) {
    DelayPool::deallocateDelay();
    ActionManager::releaseInstance();
    VLActivityLoader::instance().unload();  // a book still loading for the earlier stage
    s_inited = false;
  }
  if (!s_inited) {
    s_stage = stage.shared();
    // 30 idle entries, growth 10: the pool keeps at most 30 + 5 x 10 = 80 idle entries.
    DelayPool::allocateDelay(&stage, 30, 10);
    // Bitmap cursors where the device has a mouse pointer; nothing on phones.
    CustomCursor::tipFont = VLConfig::defaultFormat()->fontFamily.value_or("Roboto");
    CustomCursor::init(std::static_pointer_cast<rt::Stage>(stage.shared()));
    // The action system, without an editor; its clock stays stopped until a slot plays.
    ActionManager::initInstance(&stage, false);
    // With its built-in kinds, so that content actions (links among them) act.
    ActionManager::attachToEngine();
    s_inited = true;
  }
  VLConfig::defaultFormat()->fontFamily = defaultFont;
  VLConfig::bResetFlip = bResetFlip;
  VLConfig::hostURL = hostURL;
  VLConfig::mediaServer = mediaServer;
  VLConfig::bModifyMediaURL = bModifyMediaURL;
  instance();
  // instance() installs the hooks only when it creates the object, so a later init sets them here.
  installHooks();
}

namespace {
template <class T>
void readNumber(const Json& o, const char* key, T& out) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return;
  const double v = it->template get<double>();
  // A missing or non-numeric key leaves the old value. A negative number is dropped for unsigned
  // targets because converting it from double would be undefined; for integer targets a fraction
  // is cut off, so 2.7 becomes 2.
  if (std::is_unsigned_v<T> && v < 0) return;
  out = static_cast<T>(v);
}

void readBool(const Json& o, const char* key, bool& out) {
  auto it = o.find(key);
  // Only JSON true and false count; 1 or "true" leaves the value as it was.
  if (it != o.end() && it->is_boolean()) out = it->get<bool>();
}
}  // namespace

// Keys may be given in part: whatever is absent keeps its present value.
void Vela::initVariable(const Json& o) {
  if (!o.is_object()) return;
  readNumber(o, "pageWidth", m_pageWidth);
  readNumber(o, "pageHeight", m_pageHeight);
  readNumber(o, "pageFix", m_pageFix);
  readBool(o, "isDoublePage", m_isDoublePage);
  // The same key fills both members, so they agree after each call that carries it.
  readBool(o, "isDoublePage", m_isDoublePage_org);
  readBool(o, "isOneImgTwoPage", m_isOneImgTwoPage);
  readBool(o, "isOldTurn", m_isOldTurn);
  readBool(o, "isVerticalTurn", m_isVerticalTurn);
  readNumber(o, "zoomLevel", m_maxZoomLevel);
}

rt::Rectangle Vela::getBodyRect() const {
  rt::Rectangle r(0, 0, m_pageWidth, m_pageHeight);
  // With pages of 800 x 600, a double page is 1600 x 600, or 800 x 1200 when turning vertically.
  // If one image covers both pages, the size stays 800 x 600.
  if (m_isDoublePage && !m_isOneImgTwoPage) {
    if (m_isVerticalTurn) r.height = 2.0 * m_pageHeight;
    else r.width = 2.0 * m_pageWidth;
  }
  return changeViewRectByRatio(r);
}

rt::Rectangle Vela::changeViewRectByRatio(rt::Rectangle r) {
  double ratio = VLConfig::viewRatio;
  if (ratio < 0 || r.width <= 0) return r;
  // Raises a rectangle that is too flat for the ratio (height over width) and centres the gain:
  // 1600 x 600 at ratio 0.75 gets height 1200 and y = -300. One that is tall enough stays as it
  // is, a negative ratio turns the rule off, and the width check above prevents a division by
  // zero.
  if (r.height / r.width < ratio) {
    double h = ratio * r.width;
    r.y = (r.height - h) / 2;
    r.height = h;
  }
  return r;
}

// --- links -----------------------------------------------------------------------------------

void Vela::clickLink(const LinkData& link, VLPage* page) {
  const std::string& type = link.type();
  if (type == LinkData::TYPE_ACTION) {
    // The action is looked up only among those of the page that holds the link. Without a page, a
    // manager or a match the click does nothing.
    ActionPageManager* pm = page ? page->actionManager() : nullptr;
    if (Action* a = pm ? pm->getActionByUnic(link.targetID()) : nullptr) a->mouseEventHandler(ActionEvent::TGR_EVENT);
  } else if (type == LinkData::TYPE_URL) {
    openUrl(link);
  } else if (type == LinkData::TYPE_PAGE) {
    pageLink(link, page);
  } else if (type == LinkData::TYPE_ACTIVITY) {
    activityLink(link);
  } else if (type == LinkData::TYPE_COMPLETE) {
    // Completion goes to the current slot, whichever page the link was on.
    if (VLBody* b = vbox().curBody()) b->setIsComplete(true);
  }
}

void Vela::openUrl(const LinkData& link) {
  // Only web, mail and telephone addresses leave the application; the opener checks the
  // scheme of the whole address, whatever prefix the link was written with.
  const std::string address = link.openAddress();
  if (address.empty() || !rt::UrlOpener::isOpenable(address)) {
    rt::trace("link: the address is not opened: \"", link.getHref(), "\"");
    return;
  }
  if (!rt::UrlOpener::get().open(address, "_blank")) rt::trace("link: could not open ", address);
}

void Vela::pageLink(const LinkData& link, VLPage* page) {
  VLViewBox& box = vbox();
  // The count: an unsigned number, anything else (absent, negative, not a number) counts 0;
  // below 1 it is one page.
  unsigned step = 0;
  const std::string& t = link.targetID();
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), step);
  // The whole text must be the number: "2x" stops early and a value too large for unsigned reports
  // an error, so both end up as one page.
  if (ec != std::errc() || end != t.data() + t.size()) step = 0;
  if (step < 1) step = 1;
  const long current = box.getCurrentPage(), total = box.getTotalPage();
  const std::string& word = link.href();
  if (word == LinkData::PAGE_NEXT) {
    if (current + static_cast<long>(step) > total) {
      // Only a single step past the last page announces the end of the activity. A longer jump,
      // such as 3 pages on from page 9 of 10, is dropped silently, as is a step back before page
      // 1.
      if (step == 1) {
        VelaEvent e(VelaEvent::ACTIVITY_ENDED);
        box.dispatchEvent(e);
      }
      return;
    }
    box.gotoPage(static_cast<int>(current + step));
  } else if (word == LinkData::PAGE_PREV) {
    if (current - static_cast<long>(step) < 1) return;
    box.gotoPage(static_cast<int>(current - step));
  } else if (word == LinkData::PAGE_CLOSE) {
    VelaEvent e(VelaEvent::CLOSE_PAGE);
    box.dispatchEvent(e);
  } else if (word == LinkData::PAGE_RESET) {
    if (page) page->retry();
  } else if (word == LinkData::POPUP_CLOSE) {
    if (!page) return;
    // Called while the popup is still one of the slot's pages; removePage comes after.
    if (VLActivity* a = page->activity()) a->setUserInputAll();
    if (VLBody* b = box.curBody()) b->removePage(page);
  }
}

void Vela::activityLink(const LinkData& link) {
  VLBody* body = vbox().curBody();
  VLPage* base = body && !body->pages().empty() ? body->basePage() : nullptr;
  VLActivity* activity = base ? base->activity() : nullptr;
  if (!activity) return;
  const Json* entry = activity->getLinkActivitie(link.targetID());
  if (!entry || !entry->is_object()) return;
  // Stays -1 when the index is missing or malformed. It may be an integer or a string made up
  // wholly of one: "12" gives 12, while "12a" leaves -1.
  std::int32_t idx = -1;
  if (auto it = entry->find("activity_idx"); it != entry->end()) {
    if (it->is_number_integer()) idx = it->get<std::int32_t>();
    else if (it->is_string()) {
      const std::string t = it->get<std::string>();
      std::int32_t v = -1;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (ec == std::errc() && end == t.data() + t.size()) idx = v;
    }
  }
  VLPage* embed = body->findEmbeds(idx);
  if (!embed) return;
  const auto& shown = body->pages();
  // An embed already among the slot's shown pages is not opened a second time.
  if (std::find(shown.begin(), shown.end(), embed) != shown.end()) return;
  std::string unic;
  if (auto it = entry->find("unic"); it != entry->end() && it->is_string()) unic = it->get<std::string>();
  body->popupEmbed(embed, true, unic);
}

void Vela::clickLinkFromFlow(const LinkData& link, const rt::TextFlow& flow) {
  // A flow that belongs to no page has its click ignored.
  if (VLPage* page = VLXhtmlParser::pageOf(flow)) clickLink(link, page);
}

std::string Vela::getVersions() {
  // A shared recorder adds its line once the engine hosts one.
  std::string s;
  s += std::string("viewer version : ") + VERSION + "\r\n";
  s += std::string("player version : ") + MediaPlayer::VERSION + "\r\n";
  s += std::string("action version : ") + ActionManager::VERSION + "\r\n";
  return s;
}

void Vela::destory() {
  // Tests the pointer instead of calling instance(), which would create an engine just to unload
  // it.
  if (s_instance) s_instance->unload();
  VLFontLoader::destroy();
}

void Vela::unload() {
  VLConfig::unload();
  VLZPKManager::cleanUp();
  // The view box returns its slots before the loaders and caches below are emptied.
  m_vbox->unload();
  VLActivityLoader::instance().unload();
  VLMediaLoader::unloadCache();
  SoundCache::clearChahe();
  VLImgLoader::clearChahe();
}

}  // namespace vela
