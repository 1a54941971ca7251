/*
 * Carries an element through its life, from tag to pool. A factory picks the maker for a node, and
 * init reads style, geometry, actions and icon from it and makes the element ready to load. After
 * load, background, icon and content each report once they are in, and the last report sends the
 * completion event. Resizing redraws the background and fits the box to the content's natural
 * size. Unloading makes the element loadable again, while release also drops its actions and
 * listeners and blocks loading until the next set-up.
 */
#include "vela/engine/element/base/VLElement.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/LinkData.h"
#include "vela/common/util/SharedName.h"
#include "vela/common/util/StrUtil.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/format/VLFormatUtil.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/element/base/VLUnknownTags.h"

namespace vela {

namespace {

constexpr std::uint64_t kLayerTag = 0x6c61796572ull;  // listener tag of the element's layers

// The tags of the factory table, in the order rows are tried ("zeto:talkbox" last).
const std::vector<std::string> kTags = {
    "zeto:clip", "img", "zeto:imagelist", "zeto:panorama", "zeto:page", "div", "zeto:activitytext", "video",
    "table", "embed", "zeto:chart", "audio", "zeto:line", "zeto:mc", "zeto:mcnum", "zeto:bgbox", "input",
    "zeto:confirmbtn", "zeto:unknownbtn", "zeto:resetbtn", "zeto:timer", "zeto:linebox", "zeto:puzzlesrcbox",
    "zeto:mask", "zeto:card", "zeto:closebtn", "zeto:explanation", "zeto:record", "zeto:draw",
    "zeto:puzzletgtclip", "zeto:puzzlesrc", "zeto:puzzletgt", "zeto:explanationtext", "zeto:syncreader",
    "zeto:helper", "zeto:resultbox", "zeto:textarea", "zeto:startstopbtn", "zeto:optionbox", "zeto:popupbutton",
    "zeto:button", "zeto:togglebutton", "zeto:mcard", "zeto:story", "zeto:stroke", "zeto:math", "iframe",
    "camera", "zeto:talkbox",
};

std::vector<VLElement::Maker>& makers() {
  // Makers share their index with kTags. The list is sized once and never grows, so the pointer
  // taken in parse stays valid; an empty entry means no maker is installed for that tag.
  static std::vector<VLElement::Maker> m(kTags.size());
  return m;
}

UnknownTagObserver& unknownTagObserver() {
  static UnknownTagObserver o;
  return o;
}

// Kinds that never carry an icon.
bool withoutIcon(const std::string& type) {
  static const char* kinds[] = {"zeto:page", "body", "zeto:mask", "zeto:line", "td", "zeto:puzzlesrcbox", "temp"};
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return type == k; });
}

}  // namespace

VLElement::VLElement(std::string type, bool withDecorations, std::unique_ptr<VLElementGeom> geom)
    : m_type(&sharedName(type)), m_geom(geom ? std::move(geom) : std::make_unique<VLElementGeom>(this)) {
  // An element without decorations has neither background nor extra info, and init gives it no
  // icon either.
  if (withDecorations) {
    m_background = rt::make<VLBackground>(this);
    m_hasEtcInfo = true;
  }
}

VLElement::~VLElement() {
  // An icon held elsewhere after the element goes calls it no more.
  if (VLIcon* i = icon()) i->removeEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, kLayerTag});
}

VLElement::Rare& VLElement::rare() {
  // Actions, icon and content mask are kept apart and made on first need. Code that only reads
  // them tests m_rare first, so that looking does not create it.
  if (!m_rare) m_rare = std::make_unique<Rare>();
  return *m_rare;
}

const std::vector<std::shared_ptr<Action>>& VLElement::actions() const {
  // One shared empty list lets the method return a reference even when the element has no store of
  // its own.
  static const std::vector<std::shared_ptr<Action>> none;
  return m_rare ? m_rare->actions : none;
}

// --- tag factory ----------------------------------------------------------------------------

const std::vector<std::string>& VLElement::factoryTags() { return kTags; }

bool VLElement::setTagClass(std::string_view tag, Maker maker) {
  auto it = std::find(kTags.begin(), kTags.end(), tag);
  // Only tags of the table can get a maker; for others nothing is stored. Setting a tag again
  // replaces its maker.
  if (it == kTags.end()) return false;
  makers()[std::size_t(it - kTags.begin())] = std::move(maker);
  return true;
}

void setUnknownTagObserver(UnknownTagObserver observer) { unknownTagObserver() = std::move(observer); }

int VLElement::maxDepth = rt::XmlParseOptions{}.maxDepth;

VLElement::Made VLElement::parse(const pugi::xml_node& node, VLContainer* owner) {
  if (!node || node.type() != pugi::node_element) return {};
  // The new element counts as level 1 and each owner above it adds one. With a limit of 3, an
  // element with two owners is built and one with three is refused. Containers parse their
  // children through this method, so the limit also bounds the recursion.
  int depth = 1;
  for (const VLElement* e = owner; e; e = e->m_owner)
    if (++depth > maxDepth) {
      rt::trace("elements nested deeper than ", maxDepth, " levels: <", node.name(), "> refused");
      return {nullptr, "elements nested deeper than " + std::to_string(maxDepth) + " levels"};
    }
  std::string name = XMLUtil::getNodeName(node);
  auto it = std::find(kTags.begin(), kTags.end(), name);
  const Maker* maker = it == kTags.end() ? nullptr : &makers()[std::size_t(it - kTags.begin())];
  if (!maker || !*maker) {
    rt::trace(UNKNOWN_TAG_TRACE, name);
    if (unknownTagObserver()) unknownTagObserver()(name, owner);
    // An unknown tag is no error, so its siblings are still built. The depth refusal above does
    // return an error, which fails the set-up of the containers around it.
    return {};
  }
  // A page takes only a page slot as its owner.
  if (name == "zeto:page" && !(owner && owner->isBody())) owner = nullptr;
  return (*maker)(node, owner);
}

// --- set-up and release ---------------------------------------------------------------------

void VLElement::setOwner(VLContainer* owner) {
  m_owner = owner;
  // The cached page and slot are cleared first, because the two lookups return a cached value
  // without walking the owners again.
  m_ownerPage = m_ownerBody = nullptr;
  ownerPage();
  ownerBody();
}

std::shared_ptr<VLActivity> VLElement::pageActivity() const {
  auto* page = dynamic_cast<const IActivityPage*>(ownerPage());
  return page ? page->activityModel() : nullptr;
}

std::shared_ptr<VLActivityData> VLElement::etcDataById(const std::string& id) const {
  auto model = pageActivity();
  return model && !id.empty() ? model->getDataById(id) : nullptr;
}

std::shared_ptr<VLActivityData> VLElement::etcQuestionItemLike(const VLActivityData& data) const {
  auto model = pageActivity();
  auto question = model ? model->getGroupById(VLActivityGroup::ID_QUESTION) : nullptr;
  return question ? question->getDataByType(data.type()) : nullptr;
}

bool VLElement::etcIsTranslation(const VLActivityData& data) const {
  return data.type() == VLActivityData::TYPE_TRANSLATION;
}

VLElement* VLElement::ownerPage() const {
  // The walk starts at the element itself, so a page is its own owner page. Only a hit is cached;
  // while no page is found, each call walks the chain again.
  if (!m_ownerPage)
    for (const VLElement* e = this; e; e = e->m_owner)
      if (e->isPage()) { m_ownerPage = const_cast<VLElement*>(e); break; }
  return m_ownerPage;
}

VLElement* VLElement::ownerBody() const {
  if (!m_ownerBody)
    for (const VLElement* e = this; e; e = e->m_owner)
      if (e->isBody()) { m_ownerBody = const_cast<VLElement*>(e); break; }
  return m_ownerBody;
}

SetupResult VLElement::init(const pugi::xml_node& node, VLContainer* owner) {
  setOwner(owner);
  m_focused = false;
  if (!node) {
    // Without a node there is no background or icon to wait for, so both count as in. The load
    // state is left as it was.
    m_bgLoaded = m_iconLoaded = true;
    return {};
  }
  std::string id = node.attribute("id").value();
  // An element without an id gets a generated one, so that lookups by id can tell it from its
  // siblings.
  m_id = id.empty() ? StrUtil::getUnic() : id;
  // The style comes before geometry and background, which both read it. The owner's style is
  // handed to the parser along with the element's own text.
  m_style = VLStyle::parseString(node.attribute("style").value(), m_owner ? m_owner->style() : nullptr);
  m_geom->load(m_style.get());
  if (m_background) {
    m_background->setup(m_style.get());
    // The background lies at the very bottom; addNextBG places content relative to it.
    addChildAt(m_background, 0);
  }
  m_loadState = LoadState::INITED;
  m_playState = &sharedName("uninitialized");
  setDoubleClickEnabled(true);
  if (VLElementEtcInfo* etc = etcInfo()) etc->setup(node, m_style);

  // An unreadable "data-action" gives no actions (traced); the element goes on.
  auto actions = ActionManager::getActions(m_geom.get(), node.attribute("data-action").value(),
                                           ownerPage() ? ownerPage()->actionPageManager() : nullptr);
  // An existing store is overwritten even by an empty list, so no action from an earlier set-up
  // remains; without actions no store is made just to hold nothing.
  if (!actions.empty() || m_rare) rare().actions = std::move(actions);
  // The icon layer is made for the first node that names one (an element kept in its pool
  // keeps it); without one the element has no icon to wait for.
  const char* iconText = node.attribute("data-icon").value();
  if (!icon() && *iconText && m_hasEtcInfo && !withoutIcon(*m_type)) {
    // Held by a shared_ptr like the background: a picture's load answers through a weak
    // pointer to the icon and is dropped when there is none.
    rare().icon = std::make_shared<VLIcon>(this);
  }
  // An element from the pool may have completed without an icon before: one that has an icon
  // now waits for it.
  if (VLIcon* i = icon()) i->setup(iconText);
  m_iconLoaded = !icon();
  if (m_scrollerInfo) m_scrollerInfo->init(node);
  return {};
}

void VLElement::unload() {
  if (rt::Shape* mask = m_rare ? m_rare->contentMask.get() : nullptr) {
    mask->graphics().clear();
    mask->removeFromParent();
  }
  if (m_background) {
    // The wait ends before the background is unloaded, so a paint reported during that step is not
    // taken for a finished load.
    m_waitBg = false;
    m_background->unloadBG();
    m_bgLoaded = false;
  }
  if (VLIcon* i = icon()) {
    i->removeEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, kLayerTag});
    i->clear();
    m_iconLoaded = false;
  }
  if (const auto& b = m_geom->brdL()) b->setRelated(nullptr, -1);
  m_contentLoaded = false;
  // Back at INITED the element may be loaded again, which is what reloadMe relies on.
  m_loadState = LoadState::INITED;
}

void VLElement::initRelated() {
  if (const auto& b = m_geom->brdL()) b->initRelated();
}

void VLElement::returnMe() {
  if (m_rare) {
    auto& actions = m_rare->actions;
    // Each action is unloaded while the list still holds it; clearing first could destroy it
    // beforehand.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)->unloadAction();
    actions.clear();
  }
  unload();
  m_geom->dropQueued();
  setMask(nullptr);
  m_ownerPage = m_ownerBody = nullptr;
  // This must follow unload(), which sets INITED. At UNLOAD, load() refuses until a new set-up.
  m_loadState = LoadState::UNLOAD;
  // Nothing follows a pooled element: listeners of others on it go with its release, and
  // its own listeners on other objects are removed, so that a pooled element is never called.
  removeAllEventListeners();
  m_conns.clear();
}

// --- loading --------------------------------------------------------------------------------

bool VLElement::load() {
  // Only a set-up element that is not yet loading gets through, so a repeated call does no harm to
  // a load under way.
  if (!(m_loadState > LoadState::UNLOAD && m_loadState < LoadState::LOADING)) return false;
  if (m_background) {
    // Children added since may have pushed the background up or it may have been detached; it goes
    // back to the bottom.
    if (m_background->parent() != this || getChildIndex(m_background.get()) != 0) addChildAt(m_background, 0);
    m_waitBg = true;  // the background tells its paints (backgroundPainted)
  }
  if (VLIcon* i = icon()) {
    // The icon's listener is removed when it answers, when the element unloads and when it
    // goes (the icon is its own): no connection is kept for it.
    i->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, kLayerTag},
                        [this](rt::Event& e) { onIconComplete(e); }).release();
    // The icon may answer before this call returns. Its flag is then set, but completionTest
    // refuses because the state is still below LOADING, and the completion is left to a later
    // report.
    i->load();
  }
  changedGeomMatrix();
  setVisible(display());
  // A hidden element stays at INITED, so a later load() is accepted once it is shown.
  if (!display()) return false;
  // The state changes before the caller starts its content. A subclass that gets true must end
  // with contentLoadComplete(), which may follow at once and would have no effect below LOADING.
  m_loadState = LoadState::LOADING;
  initRelated();
  return true;
}

void VLElement::backgroundPainted() {
  // Just the first paint after load() counts; repaints from resizing or focus end here.
  if (!m_waitBg) return;
  m_waitBg = false;
  m_bgLoaded = true;
  completionTest();
}

void VLElement::onIconComplete(rt::Event&) {
  // The listener answers once per load, so a later event from the icon cannot complete the element
  // again.
  icon()->removeEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, kLayerTag});
  m_iconLoaded = true;
  completionTest();
}

void VLElement::contentLoadComplete() {
  m_contentLoaded = true;
  completionTest();
}

void VLElement::completionTest() {
  // Reports may come in any order, and each one runs this test. An element already LOADED passes
  // it again and would send another COMPLETE, so callers keep to one report per load, as
  // VLComponent::componentLoaded does.
  if (!allLoaded() || m_loadState < LoadState::LOADING) return;
  // The state is set before the event goes out, because a container's listener counts its children
  // by their load state.
  m_loadState = LoadState::LOADED;
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

bool VLElement::etcInOptionBox() const { return m_owner && m_owner->type() == OPTION_BOX_TAG; }

void VLElement::reloadMe() {
  unload();
  load();
  myResizeHandler(false);
  // The reload may have changed this element's size, so an owner that fits its content measures
  // again.
  if (auto* g = ownerGeom()) g->recalcContainerAutoSize();
}

// --- resizing and drawing -------------------------------------------------------------------

void VLElement::resized() {
  if (m_background) m_background->resetBG();
  myResizeHandler(true);
}

void VLElement::changedGeomMatrix() { setMatrix(m_geom->getMatrix()); }

void VLElement::myDrawBG() {
  if (!m_background) return;
  rt::Rectangle r = m_geom->rect();
  // Drawing uses the element's own coordinates, so only the size of the rectangle is taken and it
  // starts at 0, 0.
  m_background->draw(rt::Rectangle(0, 0, r.width, r.height), m_geom->brdL(), m_geom->brdR(), m_geom->brdT(),
                     m_geom->brdB(), nullptr, m_focused);
}

bool VLElement::shrinkWhenUnsized(const rt::Point& size, bool withChildren) {
  auto bad = [](double v) { return std::isnan(v) || v <= 0; };
  if (!bad(size.x) && !bad(size.y)) return false;
  rt::Rectangle c = geom()->contentRect();
  // Only an automatic box shrinks, and only if it is not at the minimum already. A fixed box keeps
  // its size, yet the result is still true because the given size cannot be used.
  if (geom()->autoSize() && (c.width != VLElementGeom::MIN_SIZE || c.height != VLElementGeom::MIN_SIZE)) {
    geom()->chgContentRect(VLElementGeom::MIN_SIZE, VLElementGeom::MIN_SIZE);
    changedGeomMatrix();
    // The call names the base version so that an override which uses this helper is not entered
    // again. Without natural sizes it redraws and stops.
    VLElement::myResizeHandler(withChildren);
  }
  return true;
}

rt::Point VLElement::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  rt::Point result(naturalW, naturalH);
  if (*m_type != "table") myDrawBG();
  if (m_background) m_background->chgViewScale(m_viewScaleX, m_viewScaleY);
  if (VLIcon* i = icon()) i->rePosition();
  auto bad = [](double v) { return std::isnan(v) || v <= 0; };
  // Unusable sizes go back unchanged, so a caller can recognise them by the same test. The
  // background and icon have been updated by then.
  if (bad(naturalW) || bad(naturalH)) return result;
  rt::Rectangle c = m_geom->contentRect();
  if (m_geom->autoSize()) {
    if (c.width != naturalW || c.height != naturalH) {
      m_geom->chgContentRect(naturalW, naturalH);
      changedGeomMatrix();
      // The box now has the natural size, so this second pass redraws for it and does not resize
      // again.
      myResizeHandler(withChildren);
    }
    return result;
  }
  if (m_geom->isSameRatio()) {
    // The width leads and both sides are rounded to whole numbers. Natural 400 by 300 in a width
    // of 200.4 gives height 150.3, rounded to 150, and width 200. The repeated pass computes 200
    // by 150 again, finds no difference and ends.
    double h = std::floor(naturalH * c.width / naturalW + 0.5), w = std::floor(c.width + 0.5);
    if (w != c.width || h != c.height) {
      m_geom->chgContentRect(w, h);
      changedGeomMatrix();
      myResizeHandler(true);
    }
    return {w, h};
  }
  // A fixed box that keeps no ratio ignores the natural size; the caller stretches its content to
  // this result.
  return {c.width, c.height};
}

rt::Shape* VLElement::getContentMask() {
  const auto& b = m_geom->brdL();
  // A plain rectangle needs no clip.
  if (!b || !m_background || (b->shape() == VLBorder::RECTANGLE && b->radius() == 0)) {
    if (rt::Shape* mask = m_rare ? m_rare->contentMask.get() : nullptr) {
      mask->graphics().clear();
      mask->removeFromParent();
    }
    return nullptr;
  }
  // The mask is made once and then kept as a child of the element. It is redrawn on every call,
  // since the content box may have changed in the meantime.
  auto& mask = rare().contentMask;
  if (!mask) mask = rt::make<rt::Shape>();
  if (mask->parent() != this) addChild(mask);
  mask->graphics().clear();
  m_background->drawContentMask(&mask->graphics(), m_geom->contentRect());
  return mask.get();
}

void VLElement::chgViewScale(double sx, double sy) {
  m_viewScaleX = sx;
  m_viewScaleY = sy;
}

void VLElement::setFocused(bool v) {
  // Without a change there is nothing to redraw; otherwise the handler repaints, as the focus
  // state is passed to the background's drawing.
  if (v == m_focused) return;
  m_focused = v;
  myResizeHandler(false);
}

// --- playing and resetting ------------------------------------------------------------------

void VLElement::initElement() { m_geom->aniClear(); }
// A hidden element asked to play becomes "paused", so the state tells a container whether to go on
// to its children.
void VLElement::playElement(bool) { m_playState = &sharedName(display() ? "playing" : "paused"); }
void VLElement::pauseElement() { m_playState = &sharedName("paused"); }

const std::string& VLElement::sharedName(std::string_view name) {
  // Tags and play states come from the code: a few dozen names at most.
  return SharedName::intern(name);
}

void VLElement::setDisplay(bool show, bool authored) {
  if (VLElementEtcInfo* etc = etcInfo()) etc->setDisplay(show, authored);
}

std::string VLElement::name() const { return m_hasEtcInfo ? m_etcInfoData.name() : ""; }

std::vector<Action*> VLElement::allActions() const {
  std::vector<Action*> v;
  for (const auto& a : actions()) v.push_back(a.get());
  return v;
}

// --- helpers --------------------------------------------------------------------------------

rt::DisplayObject* VLElement::addNextBG(const rt::DisplayObjectPtr& d) {
  if (!d) return nullptr;
  // With the background at index 0 the object goes to index 1, below everything that already lay
  // above the background. Without a background it goes to the bottom.
  int index = (m_background && m_background->parent() == this) ? getChildIndex(m_background.get()) + 1 : 0;
  return addChildAt(d, index);
}

rt::DisplayObject* VLElement::addPrevIcon(const rt::DisplayObjectPtr& d) {
  if (!d) return nullptr;
  // The object goes directly under the icon's picture, so the icon stays in front. If no picture
  // is on display, it goes on top.
  if (rt::DisplayObject* pic = icon() ? icon()->displayObj() : nullptr; pic && pic->parent() == this)
    return addChildAt(d, getChildIndex(pic));
  return addChild(d);
}

std::optional<rt::Rectangle> VLElement::getGlobalRect() const {
  rt::Stage* s = stage();
  // Bounds in stage coordinates exist only while the element is on the stage, so callers must
  // expect an empty result.
  if (!s) return std::nullopt;
  return getBounds(s);
}

// --- the geometry's view --------------------------------------------------------------------

VLElementGeom* VLElement::ownerGeom() const { return m_owner ? m_owner->geom() : nullptr; }

void VLElement::followLink(const LinkData& link) {
  if (!VLPageHost::clickLink) {
    rt::trace("link: no link handler; the ", link.type(), " link is not followed");
    return;
  }
  // The page is null when the element lies outside any page, and a handler must allow for that.
  VLPageHost::clickLink(link, dynamic_cast<VLPage*>(ownerPage()));
}

std::string VLElement::absUrl(const std::string& url) const {
  VLElement* page = ownerPage();
  // Elements leave addresses to their page. The page itself is excluded because it would otherwise
  // call this method on itself without end.
  return (page && page != this) ? page->absUrl(url) : url;
}

VLElementGeom* VLElement::siblingGeomById(const std::string& id) const {
  if (!m_owner) return nullptr;
  // Only direct children of the owner are searched, so an equal id deeper down is not found.
  VLElement* e = m_owner->getChildByID(id, false);
  return e ? e->geom() : nullptr;
}

std::vector<Action*> VLElement::pageActions() const {
  VLElement* page = ownerPage();
  return page ? page->allActions() : std::vector<Action*>();
}

}  // namespace vela
