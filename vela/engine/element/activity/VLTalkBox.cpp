/*
 * Runs a dialogue as a turn-by-turn player: script lines are stacked in a scroller and played in
 * order, and the page's recorder opens when a line is the learner's. init() gathers the line
 * records, load() builds the lines, finds the page's controls and starts the images, and layout
 * waits until these have settled. playFrom() is the hub: the end of a line reaches
 * scriptPlayComplete(), which schedules the next line or opens the recorder, whose callbacks lead
 * on until checkStudyComplete(). m_playIdx, m_bPlay and m_playType hold the run, while m_runEpoch
 * and m_loadEpoch reveal that a nested or later call has taken over.
 */
#include "vela/engine/element/activity/VLTalkBox.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Event.h"
#include "rt/display/Stage.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/format/model/VLScrollerInfo.h"
#include "vela/engine/loader/VLRecorderLoader.h"

namespace vela {

namespace {
constexpr std::uint64_t kCtrl = 0x74616c6bull;  // listener tag of the controls

// A missing key or a value that is not an object yields a shared null, so callers can pass the
// result straight to a conversion with a default. The reference points into o, which must outlive
// it.
const Json& key(const Json& o, const char* k) {
  static const Json none;
  if (!o.is_object()) return none;
  auto it = o.find(k);
  return it == o.end() ? none : *it;
}

// A role object of the configuration; anything else is an empty one.
Json roleObject(const Json& o, const char* k) {
  const Json& v = key(o, k);
  return v.is_object() ? v : Json::object();
}

// Backslashes, "/", "<" and ">" removed, then each pair of white-space characters, taken from
// left to right without overlap, made one space.
std::string talkHostClean(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != '\\' && c != '/' && c != '<' && c != '>') s += c;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::string out;
  // Since pairs are replaced, not whole runs, three spaces become two, and a lone tab stays a tab.
  // "a</b>" has already become "ab" by now.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i + 1 < s.size() && space(s[i]) && space(s[i + 1])) {
      out += ' ';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A missing, negative, infinite or NaN margin counts as 0; fractions are kept.
double wholeMarginOf(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0 ? *v : 0; }
}  // namespace

VLTalkBox::VLTalkBox() {
  // The hint look exists only if the setting was on at construction, which is why each use of
  // m_cfgHint tests it for null.
  if (VLConfig::talkUseMoreInfo) m_cfgHint = std::make_unique<VLTalkConfig>();
  m_scrollerInfo = std::make_unique<VLScrollerInfo>();
  VLStyle style;
  style.setStyle("overflow-y", "auto");
  m_scroller = VLScroller::getInstance(style, false, true, false);
}

VLTalkBox::~VLTalkBox() { cancelStep(); }

void VLTalkBox::installPageParts() {
  VLRecord::pageParts().talkProgress = [](VLPage& page) -> std::optional<std::pair<int, int>> {
    VLTalkBox* last = nullptr;
    // With several talk boxes among the page's children, the last one reports the progress.
    for (VLElement* e : page.childElements())
      if (auto* b = dynamic_cast<VLTalkBox*>(e)) last = b;
    if (!last) return std::nullopt;
    return std::make_pair(last->playIdx(), static_cast<int>(last->scripts().size()));
  };
}

VLPage* VLTalkBox::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

bool VLTalkBox::onStage() const { return stage() != nullptr && display(); }

// --- set-up ----------------------------------------------------------------------------------

SetupResult VLTalkBox::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  const pugi::xml_attribute data = node.attribute("data");
  m_config = data ? StrUtil::parseJson(data.value()) : Json::object();
  // The configuration must be an object, because the line records are written into it under
  // "scripts" below.
  if (!m_config.is_object()) m_config = Json::object();
  m_isFreeTalk = m_isRolePlay = false;
  Json records = Json::array();
  if (VLActivity* a = page() ? page()->activity() : nullptr) {
    const std::string type = a->typeCode();
    if (type == "ft") {
      m_isFreeTalk = true;
    } else {
      m_isRolePlay = type == "rp";
      // The groups are numbered from 0: a count of 3 looks for the suffixes _0, _1 and _2. The
      // first group that is missing or gives no record ends the list, so the records have no gaps.
      const std::uint32_t n = StrUtil::nteUInt(a->getValue("talk_script_cnt"), 0);
      for (std::uint32_t i = 0; i < n; ++i) {
        auto g = a->getGroupById(std::string(VLActivityGroup::ID_TALK_SCRIPT) + "_" + std::to_string(i));
        if (!g) break;
        auto rec = VLTalkScript::group2obj(*g);
        if (!rec) break;
        records.push_back(std::move(*rec));
      }
    }
  }
  cancelStep();
  m_bPlay = false;
  m_playType.clear();
  m_playIdx = -1;
  m_studyComplete = false;
  // Replaces any "scripts" found in the attribute. For free talk, or without an activity, the list
  // is empty.
  m_config["scripts"] = std::move(records);
  return r;
}

void VLTalkBox::parseConfig() {
  // Without a page and its activity the earlier settings and lines stay in force.
  if (!page() || !page()->activity()) return;
  const Json& c = m_config;
  const std::uint32_t view = StrUtil::nteUInt(key(c, "viewTipe"), VIEW_ACUM);
  m_viewType = view == VIEW_NORMAL ? VIEW_NORMAL : VIEW_ACUM;
  const std::uint32_t wait = StrUtil::nteUInt(key(c, "waitTime"), DEFAULT_WAIT);
  // A value outside 100 to 3000 falls back to the default and is not clamped: 50 gives
  // DEFAULT_WAIT, not 100.
  m_waitTime = wait < 100 || wait > 3000 ? DEFAULT_WAIT : wait;
  m_viewSS = StrUtil::nteBool(key(c, "viewSS"), true);
  m_preventDup = StrUtil::nteBool(key(c, "preventDup"), true);
  m_autoPlay = StrUtil::nteBool(key(c, "autoPlay"), false);
  m_playSeq = StrUtil::nteString(key(c, "playSeq"), "");
  m_paddingLR = StrUtil::nteFloat(key(c, "paddingLR"), 10);
  m_paddingTB = StrUtil::nteFloat(key(c, "paddingTB"), 10);
  m_gapIcon = StrUtil::nteFloat(key(c, "gapIcon"), 30);
  m_roundR = StrUtil::nteFloat(key(c, "roundR"), 5);
  m_viewTransOnRole = StrUtil::nteBool(key(c, "viewTransOnRole"), false);
  const std::uint32_t click = StrUtil::nteUInt(key(c, "ballonClick"), PLAY_ORG);
  // A missing value means PLAY_ORG, but a number beyond the known range switches the balloon click
  // to PLAY_NONE.
  m_ballonClick = click <= PLAY_RECORD_TOGGLE ? static_cast<int>(click) : PLAY_NONE;
  const std::string icon = StrUtil::nteString(key(c, "myIconURL"), "");
  // An unchanged address keeps the icon already loaded. releaseIcon() also clears m_myIconURL, so
  // the new address is stored after it.
  if (icon != m_myIconURL) {
    releaseIcon();
    m_myIconURL = icon;
  }
  m_cfgA.setup(roleObject(c, "A"));
  m_cfgB.setup(roleObject(c, "B"));
  if (m_cfgHint) m_cfgHint->setup(roleObject(c, "hint"));
  if (m_isFreeTalk) return;
  const Json& records = key(c, "scripts");
  const std::size_t n = records.is_array() ? records.size() : 0;
  // Lines are reused when their number is unchanged and only set up anew; otherwise all are
  // returned and a new set is taken.
  if (n != m_scripts.size()) {
    clearLines();
    for (std::size_t i = 0; i < n; ++i) m_scripts.push_back(VLTalkScript::getInstance(this));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const VLTalkScriptPtr& line = m_scripts[i];
    line->setup(records[i]);
    line->setY(0);
    if (line->parent() != m_scroller->contentBox().get()) m_scroller->contentBox()->addChild(line);
    // In the accumulating view the lines start hidden, and playFrom() reveals them as the dialogue
    // reaches them.
    line->setVisible(m_viewType == VIEW_NORMAL);
  }
}

void VLTalkBox::clearLines() {
  // The list is emptied before the lines are returned, so a call back into the box during the
  // return finds no half-released lines.
  std::vector<VLTalkScriptPtr> lines = std::move(m_scripts);
  m_scripts.clear();
  for (const auto& l : lines) VLTalkScript::returnInstance(l);
}

void VLTalkBox::releaseIcon() {
  m_imgConns.clear();
  m_myIconURL.clear();
  m_myIconState = LoadState::UNLOAD;
  if (m_loader) {
    // The member is cleared before the loader goes back to its pool, and this box's listeners are
    // removed so that its next user does not trigger them.
    VLImgLoaderPtr l = std::move(m_loader);
    m_loader.reset();
    l->removeListenersOf(this);
    VLImgLoader::returnInstance(l);
  }
}

rt::BitmapDataPtr VLTalkBox::myIconData() const {
  return m_loader && m_myIconState == LoadState::LOADED ? m_loader->bmpData() : nullptr;
}

TalkMargins VLTalkBox::scriptMargins() const {
  TalkMargins m;
  if (!style()) return m;
  auto f = style()->getFormat(true);
  if (!f) return m;
  m.left = wholeMarginOf(f->marginLeft);
  m.right = wholeMarginOf(f->marginRight);
  m.top = wholeMarginOf(f->marginTop);
  m.bottom = wholeMarginOf(f->marginBottom);
  return m;
}

std::shared_ptr<VLStyle> VLTalkBox::talkStyle(TalkStyle which) const {
  // Except for the base style, these come from the element's extra information; without it the
  // result is null, which the caller has to accept.
  VLElementEtcInfo* e = etcInfo();
  switch (which) {
    case TalkStyle::Base: return style();
    case TalkStyle::Focused: return e ? e->style_focused() : nullptr;
    case TalkStyle::Activity: return e ? e->style_activity() : nullptr;
    case TalkStyle::Kor: return e ? e->style_kor() : nullptr;
    case TalkStyle::FocusedKor: return e ? e->style_focused_kor() : nullptr;
    case TalkStyle::ActivityKor: return e ? e->style_activity_kor() : nullptr;
  }
  return nullptr;
}

bool VLTalkBox::load() {
  if (!VLElement::load()) return false;
  VLScrollBarOptions o;
  o.barShow = static_cast<int>(m_scrollerInfo->barShow());
  o.barColor = m_scrollerInfo->barColor();
  o.barGap = m_scrollerInfo->barGap();
  m_scroller->setInfo(o);
  addNextBG(m_scroller);
  // The configuration comes before the images, as it sets the icon address and the role looks.
  // m_bPlay is set before findControls(), which copies it to the play toggle and may clear it
  // again.
  parseConfig();
  cancelStep();
  m_playIdx = -1;
  m_studyComplete = false;
  m_playType.clear();
  m_bPlay = m_autoPlay;
  forgetControls();
  findControls();
  loadImages();
  return true;
}

void VLTalkBox::findControls() {
  VLPage* p = page();
  if (!p) return;
  const std::string type = p->activity() ? p->activity()->typeCode() : "";
  auto direct = [p](const char* id) { return p->getChildByID(id, false); };
  auto toggle = [&](const char* id) -> std::shared_ptr<VLToggleButton> {
    auto* t = dynamic_cast<VLToggleButton*>(direct(id));
    return t ? std::static_pointer_cast<VLToggleButton>(t->shared()) : nullptr;
  };
  // Only these two activity types use the buttons; the recorder further down is looked up for
  // every type.
  if (type == "tk" || type == "rp") {
    if ((m_btnTrans = toggle(VLActivityGroup::ID_BTN_SCRIPT_TOGGLE))) {
      m_btnTrans->setIsFirstOn(false);
      m_ctrlConns += m_btnTrans->addEventListener(VelaEvent::CLICK_TOGGLE, rt::ListenerKey{this, kCtrl},
                                                  [this](rt::Event&) { transToggle(); });
    }
    if ((m_btnPP = toggle(VLActivityGroup::ID_BTN_PLAY_TOGGLE))) {
      m_btnPP->setIsFirstOn(false);
      m_btnPP->setToggleOn(m_bPlay);
      m_ctrlConns += m_btnPP->addEventListener(VelaEvent::CLICK_TOGGLE, rt::ListenerKey{this, kCtrl},
                                               [this](rt::Event&) { ppToggle(); });
    }
    // A toggle button is a VLButton too, so it is ruled out explicitly. The button stays hidden
    // until a recording has ended.
    if (auto* b = dynamic_cast<VLButton*>(direct(VLActivityGroup::ID_BTN_NEXT_SCRIPT));
        b && !dynamic_cast<VLToggleButton*>(b)) {
      m_btnNext = std::static_pointer_cast<VLButton>(b->shared());
      m_btnNext->setDisplay(false, true);
      m_ctrlConns += m_btnNext->addEventListener(rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, kCtrl},
                                                 [this](rt::Event&) { gotoNextAuto(); });
    }
    if (m_isRolePlay) {
      auto all = toggle(VLActivityGroup::ID_BTN_ALL), a = toggle(VLActivityGroup::ID_BTN_A),
           b = toggle(VLActivityGroup::ID_BTN_B);
      // The role toggles count only as a full set. If one is missing, none is stored and the run
      // goes on without roles.
      if (all && a && b) {
        m_btnAll = all;
        m_btnA = a;
        m_btnB = b;
        // With a play toggle present, a role play does not start by itself, whatever autoPlay
        // says. initElement() keeps the same rule.
        if (m_btnPP) {
          m_bPlay = false;
          m_btnPP->setToggleOn(false);
        }
        for (const auto& t : {all, a, b}) {
          // Held weakly, so that the toggle's own listener does not keep the toggle alive.
          std::weak_ptr<VLToggleButton> weak = t;
          m_ctrlConns += t->addEventListener(VelaEvent::TOGGLE_ON, rt::ListenerKey{this, kCtrl}, [this, weak](rt::Event&) {
            if (auto tb = weak.lock()) btnToggleOn(*tb);
          });
          m_ctrlConns += t->addEventListener(VelaEvent::TOGGLE_OFF, rt::ListenerKey{this, kCtrl},
                                             [this](rt::Event&) { btnToggleOff(); });
        }
      }
    }
  }
  if (auto* r = dynamic_cast<VLRecord*>(direct(VLActivityGroup::ID_RECORD))) {
    m_record = std::static_pointer_cast<VLRecord>(r->shared());
    // The recorder is a separate element and may outlive this box, so its callbacks hold the box
    // weakly and do nothing once it is gone.
    std::weak_ptr<VLTalkBox> weak = std::static_pointer_cast<VLTalkBox>(shared());
    m_record->setFunctions(
        [weak](const std::string& text, const IRecorder::BytesPtr& pcm) {
          if (auto b = weak.lock()) b->recordComplete(text, pcm);
        },
        [weak] {
          if (auto b = weak.lock()) b->recordStarted();
        },
        [weak] {
          if (auto b = weak.lock()) b->recordEnded();
        });
  }
}

void VLTalkBox::forgetControls() {
  m_ctrlConns.clear();
  m_btnAll.reset();
  m_btnA.reset();
  m_btnB.reset();
  m_btnTrans.reset();
  m_btnPP.reset();
  m_btnNext.reset();
  m_record.reset();
}

// --- images ----------------------------------------------------------------------------------

void VLTalkBox::loadImages() {
  // Each load gets its own number. An image that settles for an earlier load finds a different
  // number and is ignored.
  const std::uint64_t epoch = ++m_loadEpoch;
  for (const auto& line : m_scripts) {
    if (line->parent() != m_scroller->contentBox().get()) m_scroller->contentBox()->addChild(line);
    line->setVisible(m_viewType == VIEW_NORMAL);
  }
  std::weak_ptr<VLTalkBox> weak = std::static_pointer_cast<VLTalkBox>(shared());
  auto settled = [weak, epoch] {
    if (auto b = weak.lock(); b && b->m_loadEpoch == epoch) b->imageSettled();
  };
  // The learner's icon.
  if (m_myIconState > LoadState::LOADING) {
    // Already loaded or failed: both lie beyond LOADING in the order of the states and count as
    // settled.
    settled();
  } else if (m_myIconURL.empty()) {
    // Having no icon is treated like a failed one, so that the layout does not wait for it.
    m_myIconState = LoadState::ERROR;
    settled();
  } else {
    m_myIconState = LoadState::LOADING;
    if (m_loader) {
      m_imgConns.clear();
      m_loader->removeListenersOf(this);
      VLImgLoader::returnInstance(m_loader);
      m_loader.reset();
    }
    // The extension leaves out a query and a fragment ("a.png?v=2" is a png).
    std::string ext = StrUtil::getFileExt(m_myIconURL);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // Just these three extensions are loaded. "a.PNG?v=2" passes as png, while "a.jpeg" or
    // "a.webp" goes straight to ERROR without a loader.
    if (ext == "jpg" || ext == "png" || ext == "gif") {
      m_loader = VLImgLoader::getInstance(page() ? page()->getABSUrl(m_myIconURL) : m_myIconURL);
      auto done = [this, settled](bool ok) {
        m_imgConns.clear();
        if (!ok && m_loader) {
          m_loader->removeListenersOf(this);
          VLImgLoader::returnInstance(m_loader);
          m_loader.reset();
        }
        m_myIconState = ok ? LoadState::LOADED : LoadState::ERROR;
        settled();
      };
      m_imgConns += m_loader->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 1}, [this, done](rt::Event&) {
        // A load that completes without a bitmap counts as failed.
        done(m_loader && m_loader->bmpData());
      });
      m_imgConns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, 2},
                                               [done](rt::Event&) { done(false); });
      // Started after both listeners are in place, so that a result arriving at once is not
      // missed.
      m_loader->load();
    } else {
      m_myIconState = LoadState::ERROR;
      settled();
    }
  }
  // settled() can complete the element, and whatever reacts to that may have begun another load,
  // which then handles the looks.
  if (m_loadEpoch != epoch) return;
  // The role looks.
  std::vector<VLTalkConfig*> looks{&m_cfgA, &m_cfgB};
  if (m_cfgHint) looks.push_back(m_cfgHint.get());
  // When every look is settled already, none of them will report any more, so one call is made on
  // their behalf.
  if (std::all_of(looks.begin(), looks.end(), [](VLTalkConfig* l) { return l->settled(); })) {
    settled();
    return;
  }
  for (VLTalkConfig* l : looks)
    if (!l->settled()) l->load(page(), settled);
}

void VLTalkBox::imageSettled() {
  // Every settled image comes through here, but the lines are laid out only when the icon and all
  // looks are done, because a single missing one makes imagesSettled() false.
  if (imagesSettled()) {
    const double w = geom() ? geom()->contentRect().width : 0;
    // The lines are stacked once, after all of them are laid out.
    m_holdStack = true;
    for (const auto& line : m_scripts) line->load(w);
    m_holdStack = false;
    updateScript();
  }
  // Counted once: the first image that settles completes the element.
  if (!contentLoaded()) contentLoadComplete();
}

bool VLTalkBox::imagesSettled() const {
  return m_myIconState > LoadState::LOADING && m_cfgA.settled() && m_cfgB.settled() &&
         (!m_cfgHint || m_cfgHint->settled());
}

bool VLTalkBox::isReady() const {
  if (m_scripts.empty()) return false;
  if (!imagesSettled()) return false;
  // A line without height has not been laid out yet, for example because the box had no width, and
  // it keeps playFrom() waiting.
  return std::all_of(m_scripts.begin(), m_scripts.end(), [](const VLTalkScriptPtr& l) { return l->getHeight() > 0; });
}

// --- layout ----------------------------------------------------------------------------------

void VLTalkBox::updateScript() {
  if (m_holdStack) return;
  // Hidden lines get a position but take no room. With heights 40, 30 (hidden) and 50 the lines
  // sit at 0, 40 and 40, and the content is 90 high.
  double y = 0;
  for (const auto& line : m_scripts) {
    line->setY(y);
    if (line->visible()) y += line->getHeight();
  }
  const double w = geom() ? geom()->contentRect().width : 0;
  m_scroller->resizedContentBnd(std::round(w), std::round(y));
}

rt::Point VLTalkBox::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  const rt::Point p = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  const rt::Rectangle c = geom()->contentRect();
  m_scroller->setPosition(c.x, c.y);
  // While this flag is set, updateScript() returns at once, so lines that change height do not
  // restack the list one by one. It must be cleared before the call below, or nothing would be
  // stacked.
  m_holdStack = true;
  for (const auto& line : m_scripts) {
    line->resize(c.width);
    // A line that could not be laid out before the box had a width is laid out now.
    if (!line->isLoaded() && imagesSettled() && c.width > 0) line->load(c.width);
  }
  m_holdStack = false;
  updateScript();
  m_scroller->resizeMe(std::round(c.width), std::round(c.height));
  return p;
}

void VLTalkBox::fitScroller() {
  // The scroller is shortened only when overlap is to be prevented and there is a recorder to
  // overlap with.
  if (!m_preventDup || !m_record) return;
  const rt::Rectangle c = geom()->contentRect();
  if (m_record->display() && m_record->visible()) {
    rt::DisplayObject* root = stage();
    if (root) {
      // Both rectangles are measured in stage coordinates, so they can be compared although the
      // elements have different parents.
      const rt::Rectangle rb = m_record->getBounds(root);
      const rt::Rectangle bb = getBounds(root);
      // With the box at y 100 and 400 high, a recorder starting at y 350 leaves 250 for the
      // scroller. A recorder that starts above or below the box changes nothing.
      if (rb.y > bb.y && rb.y < bb.y + bb.height) m_scroller->resizeMe(std::round(c.width), std::round(rb.y - bb.y));
    }
  } else {
    m_scroller->resizeMe(std::round(c.width), std::round(c.height));
  }
  // The visible height may have changed, so the current line is brought back into view, without
  // animation.
  if (validIdx(m_playIdx)) setFocusByIdx(m_playIdx, false, false);
}

void VLTalkBox::setFocusByIdx(int idx, bool animate, bool stopDrag) {
  double top = 0, bottom = 0;
  for (int i = 0; i < static_cast<int>(m_scripts.size()); ++i) {
    // Every line is told, so an index out of range, such as -1, takes the focus from all of them
    // and then scrolls nowhere.
    m_scripts[i]->setFocus(i == idx);
    // Adds up the heights of all earlier lines, hidden or not. This matches the stacking in a run,
    // where playFrom() makes the lines before the current one visible.
    if (i < idx) top += m_scripts[i]->getHeight();
  }
  if (!validIdx(idx)) return;
  bottom = top + m_scripts[idx]->getHeight();
  if (bottom > 0) {
    const double w = geom()->contentRect().width;
    // Leaves 10 pixels above and below the line: one at 120 with height 40 asks for the range from
    // 110 to 170.
    m_scroller->scrollToBnd(rt::Rectangle{0, top - 10, w, bottom - top + 20}, std::nullopt, animate, stopDrag);
  }
}

double VLTalkBox::scrollOffset() const {
  const auto info = m_scroller->curInfo();
  return info ? 0.0 - info->y : 0.0;  // never -0
}

void VLTalkBox::setFocusByScript(VLTalkScript& line, bool animate) {
  const int i = lineIndex(line);
  if (i >= 0) setFocusByIdx(i, animate, true);
}

int VLTalkBox::lineIndex(const VLTalkScript& line) const {
  for (int i = 0; i < static_cast<int>(m_scripts.size()); ++i)
    if (m_scripts[i].get() == &line) return i;
  return -1;
}

// --- reset and release -----------------------------------------------------------------------

void VLTalkBox::initElement() {
  VLElement::initElement();
  m_scroller->scroll(0, 0, false, true);
  if (m_isFreeTalk) {
    // Free talk has no prepared lines, so any that are present go back to the pool.
    clearLines();
  } else {
    for (const auto& line : m_scripts) {
      line->setLineVisible(m_viewType == VIEW_NORMAL);
      line->initMe(true);
    }
  }
  cancelStep();
  stopWait();
  m_pitchs = Json();
  m_pitchs_ref = Json();
  m_playIdx = -1;
  m_studyComplete = false;
  m_playType.clear();
  // With role toggles and a play toggle the dialogue waits for the learner; otherwise autoPlay
  // decides.
  m_bPlay = m_btnAll && m_btnPP ? false : m_autoPlay;
  setPlayToggle(m_bPlay);
}

void VLTalkBox::unload() {
  forgetControls();
  cancelStep();
  // Raising both numbers makes a playFrom() still on the call stack stop, and makes image
  // callbacks still to come count as outdated.
  ++m_runEpoch;
  ++m_loadEpoch;
  m_bPlay = false;
  m_playIdx = -1;
  m_studyComplete = false;
  m_playType.clear();
  stopWait();
  m_pitchs = Json();
  m_pitchs_ref = Json();
  releaseIcon();
  m_cfgA.unload();
  m_cfgB.unload();
  if (m_cfgHint) m_cfgHint->unload();
  // Silenced while the lines are still held, since clearLines() gives them away.
  for (const auto& line : m_scripts) line->stopAllSound();
  clearLines();
  VLElement::unload();
}

void VLTalkBox::returnMe() {
  VLPooled::returnMe();
}

// --- the turn flow ---------------------------------------------------------------------------

bool VLTalkBox::isPlaying() const { return m_bPlay && m_playIdx >= 0 && !m_studyComplete; }

// Reads the toggles as they stand now, a role before "all". The run itself goes by m_playType,
// which playFrom() sets when it starts.
std::string VLTalkBox::playType() const {
  if (m_btnA && m_btnA->toggleOn()) return "a";
  if (m_btnB && m_btnB->toggleOn()) return "b";
  if (m_btnAll && m_btnAll->toggleOn()) return "all";
  return "";
}

bool VLTalkBox::learnersLine(const VLTalkScript& line) const {
  // Without a mode every line is the learner's, in "all" none is, and in "a" or "b" those of that
  // speaker are.
  return m_playType.empty() || (line.speaker() == "A" && m_playType == "a") ||
         (line.speaker() == "B" && m_playType == "b");
}

std::uint32_t VLTalkBox::middlePoint() const {
  // A setting of 0 or more overrides the activity, so 0 is a valid threshold; a negative one means
  // it is not set. Without an activity the threshold is 60.
  if (VLConfig::recorderMiddlePoint >= 0) return static_cast<std::uint32_t>(VLConfig::recorderMiddlePoint);
  VLActivity* a = page() ? page()->activity() : nullptr;
  return a ? a->limit_middle() : 60;
}

bool VLTalkBox::recordShown() const { return m_record && m_record->display(); }

void VLTalkBox::setPlayToggle(bool on) {
  if (m_btnPP) m_btnPP->setToggleOn(on);
}

void VLTalkBox::cancelStep() {
  // Also called from the destructor, when the runtime may already be gone. An id of 0 means that
  // no step is pending.
  if (m_timeIdx)
    if (rt::Runtime* r = rt::Runtime::currentOrNull()) r->cancel(m_timeIdx);
  m_timeIdx = 0;
}

void VLTalkBox::schedule(double ms, std::function<void()> step) {
  // There is at most one pending step: a new one replaces the old. Without a runtime the step is
  // dropped.
  cancelStep();
  rt::Runtime* r = rt::Runtime::currentOrNull();
  if (!r) return;
  std::weak_ptr<VLTalkBox> weak = std::static_pointer_cast<VLTalkBox>(shared());
  m_timeIdx = r->schedule(ms, [weak, step = std::move(step)] {
    // The locked pointer keeps the box alive while the step runs, which lets the steps capture a
    // plain "this".
    auto b = weak.lock();
    if (!b) return;
    // Cleared before the step, because the step may schedule the next one and that id must
    // survive.
    b->m_timeIdx = 0;
    step();
  });
}

void VLTalkBox::startWait() {
  // One frame listener is enough, however often a wait is asked for.
  if (m_frameConn) return;
  m_frameConn = addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) { checkPlay(); });
}

void VLTalkBox::stopWait() { m_frameConn.disconnect(); }

void VLTalkBox::checkPlay() {
  VLPage* p = page();
  if (!p || !m_bPlay) {
    stopWait();
    return;
  }
  // Two waits share this check. A negative index means the run has not begun and waits until the
  // activity accepts input; otherwise playFrom() has chosen a line and waits until the layout is
  // ready.
  if (m_playIdx < 0) {
    VLActivity* a = p->activity();
    if (a && a->canUserInput()) {
      // The wait ends before playFrom(), which may have to start a new one that would otherwise be
      // cancelled.
      stopWait();
      playFrom(-1);
    }
  } else if (isReady()) {
    stopWait();
    playFrom(m_playIdx);
  }
}

void VLTalkBox::playElement(bool userStarted) {
  VLElement::playElement(userStarted);
  // A role dialogue that is to play with no role chosen starts as "all".
  if (m_bPlay && m_playIdx < 0 && hasRoleToggles() && !m_btnA->toggleOn() && !m_btnB->toggleOn()) {
    const std::uint64_t epoch = m_runEpoch;
    m_btnAll->setToggleOn(true);
    // The handler may have started or stopped the run itself.
    if (m_runEpoch != epoch) return;
    m_btnA->setToggleOn(false);
    m_btnB->setToggleOn(false);
  }
  VLPage* p = page();
  if (!p || !p->activity() || playState() != "playing" || !m_bPlay || m_studyComplete) return;
  // With nothing to play there is nothing to wait for.
  if (m_scripts.empty()) return;
  if (!p->activity()->canUserInput()) {
    startWait();
    return;
  }
  playFrom(-1);
}

void VLTalkBox::pauseElement() {
  VLElement::pauseElement();
  // stopAt() clears the wish to play, so it is saved and put back: playElement() can then resume
  // at the line kept in m_playIdx. The frame wait is ended separately, as stopAt() leaves it
  // running.
  const bool play = m_bPlay;
  stopAt(-1);
  m_bPlay = play;
  stopWait();
}

void VLTalkBox::playFrom(int idx) {
  // A negative index means "go on": the current line, or the first if none was reached. After a
  // finished dialogue of 5 lines m_playIdx is 5, which fails the range check below.
  if (idx < 0) idx = m_playIdx >= 0 ? m_playIdx : 0;
  // Taken before anything that can call back. A different number later on shows that a handler has
  // started or stopped the run in the meantime.
  const std::uint64_t epoch = ++m_runEpoch;
  cancelStep();
  if (!validIdx(idx)) {
    // Nothing to play (no lines, or the dialogue is complete): stopped, the toggle off.
    m_bPlay = false;
    setPlayToggle(false);
    stopWait();
    return;
  }
  m_playIdx = idx;
  m_bPlay = true;
  setPlayToggle(true);
  if (m_isFreeTalk) {
    // In free talk the learner has the part of B.
    m_playType = "b";
  } else if (hasRoleToggles()) {
    if (m_btnAll->toggleOn()) {
      m_playType = "all";
    } else if (m_btnA->toggleOn()) {
      m_playType = "a";
    } else if (m_btnB->toggleOn()) {
      m_playType = "b";
    } else {
      m_btnAll->setToggleOn(true);
      // The handler may have started or stopped the run itself.
      if (m_runEpoch != epoch) return;
      m_playType = "all";
    }
  } else {
    m_playType.clear();
  }
  // Off the stage the position and mode are kept, but no line is played.
  if (!onStage()) return;
  if (!isReady()) {
    startWait();
    return;
  }
  const int cur = m_playIdx;
  for (int k = 0; k < static_cast<int>(m_scripts.size()); ++k) {
    VLTalkScript& line = *m_scripts[k];
    // Every line is told about a new run, but only when it begins at the first line, not when it
    // is resumed in the middle.
    if (cur == 0) line.playStarted();
    if (k < cur) {
      line.setLineVisible(true);
      line.viewText(true);
      line.setFocus(false);
    } else if (k == cur) {
      // A recorder still open from another turn is stopped and hidden first, so that the line is
      // scrolled into a view of full height.
      if (recordShown()) {
        m_record->stopClick(nullptr);
        showRecord(false);
        fitScroller();
      }
      showNext(false);
      line.setLineVisible(true);
      if (learnersLine(line)) {
        line.initMe(false);
        // With viewSS set, the learner's text is held back here; recordComplete() shows it after
        // the recording.
        line.viewText(!m_viewSS);
      } else {
        line.viewText(true);
      }
      setFocusByIdx(k, true, true);
      // A line whose audio cannot even start ends as a finished play does, so that the
      // dialogue goes on; one that ended at once may have moved the run on already.
      if (!line.playSound(true) && m_runEpoch == epoch) scriptPlayComplete(line);
      // The sound or its completion may already have led to another playFrom() or stopAt(), which
      // has arranged the remaining lines itself.
      if (m_runEpoch != epoch) return;
    } else {
      // In the accumulating view the lines to come are hidden, which matters when the run jumps
      // back to an earlier line.
      line.setLineVisible(m_viewType != VIEW_ACUM);
      if (m_viewType != VIEW_ACUM) {
        line.viewText(true);
        line.setFocus(false);
      }
    }
  }
}

void VLTalkBox::stopAt(int idx) {
  // The position is kept so that playFrom(-1) can resume here; before the first start it becomes
  // 0. The index is not checked against the number of lines.
  if (idx < 0) idx = m_playIdx >= 0 ? m_playIdx : 0;
  ++m_runEpoch;
  cancelStep();
  m_playIdx = idx;
  m_bPlay = false;
  setPlayToggle(false);
  if (recordShown()) {
    m_record->stopClick(nullptr);
    showRecord(false);
    fitScroller();
  }
  showNext(false);
  for (const auto& line : m_scripts) line->stopAllSound();
}

void VLTalkBox::showNext(bool show) {
  if (!m_btnNext) return;
  if (show && !m_btnNext->display()) m_btnNext->setDisplay(true, false);
  if (!show && m_btnNext->display()) m_btnNext->setDisplay(false, false);
}

void VLTalkBox::showRecord(bool show) {
  if (m_record) m_record->setDisplay(show, false);
}

void VLTalkBox::scriptPlayComplete(VLTalkScript& line) {
  // The end of a sound moves the dialogue on only during a run, on stage and with a recorder on
  // the page. Sounds played for listening while stopped therefore have no effect on the position.
  if (!onStage() || !m_record || !m_bPlay || !validIdx(m_playIdx)) return;
  if (learnersLine(line)) {
    // The run now pauses without a timer until the recorder reports back.
    learnerTurn(line);
    return;
  }
  if (m_playIdx == static_cast<int>(m_scripts.size()) - 1) {
    if (!m_studyComplete) checkStudyComplete();
    return;
  }
  // The target is fixed now, but the step checks again when it fires. Stopping or starting
  // elsewhere cancels it through cancelStep().
  const int next = m_playIdx + 1;
  schedule(m_waitTime, [this, next] {
    if (onStage() && m_bPlay) playFrom(next);
  });
}

// Binds the recorder to one line: its cleaned text, and named functions that replay, record again
// or go on. They hold line and box weakly, since either can be returned while the recorder still
// has them.
void VLTalkBox::turnRecord(VLTalkScript& line) {
  Json info = Json::object();
  info["text"] = talkHostClean(line.script());
  info["translation"] = talkHostClean(line.hint());
  info["pronounce"] = line.pronounce();
  m_record->setRecgInfo(info);
  std::weak_ptr<VLTalkScript> weakLine = std::static_pointer_cast<VLTalkScript>(line.shared());
  std::weak_ptr<VLTalkBox> weak = std::static_pointer_cast<VLTalkBox>(shared());
  m_record->setResultFunction("fnPlayRecord", [weakLine] {
    if (auto l = weakLine.lock()) l->playMySound();
  });
  m_record->setResultFunction("fnPlayRef", [weakLine] {
    if (auto l = weakLine.lock()) l->playSound(false);
  });
  // Prepares another attempt at the same line. The recorder is shown before fitScroller(), which
  // measures it, and recording starts last, when everything is set up.
  auto reinit = [weak, weakLine](bool start) {
    auto b = weak.lock();
    auto l = weakLine.lock();
    if (!b || !l || !b->m_record) return;
    l->initMe(true);
    if (b->recordShown()) b->m_record->initElement();
    b->m_record->setDatas(l->script());
    b->showRecord(true);
    b->fitScroller();
    if (start) b->m_record->startRecord(nullptr);
  };
  m_record->setResultFunction("fnInitRecorder", [reinit] { reinit(false); });
  m_record->setResultFunction("fnStartRecorder", [reinit] { reinit(true); });
  m_record->setResultFunction("fnGotoNext", [weak] {
    if (auto b = weak.lock()) b->manualNext();
  });
}

void VLTalkBox::learnerTurn(VLTalkScript& line) {
  m_record->initElement();
  m_record->setDatas(line.script());
  showRecord(true);
  turnRecord(line);
  // Last, because the recorder has to be shown before its overlap with the box can be measured.
  fitScroller();
}

void VLTalkBox::readScore(int& score, Json& pitch, Json& ref) const {
  // Without a recorder there is no result: score 0 and no curves.
  score = 0;
  pitch = Json::array();
  ref = Json::array();
  auto rec = VLRecorderLoader::recorder();
  if (!rec) return;
  pitch = rec->getPitch();
  ref = rec->getRefPitch();
  const double s = rec->getScore();
  // The fraction is cut off, so 87.9 becomes 87. NaN, infinite and negative scores become 0.
  score = std::isfinite(s) && s > 0 ? static_cast<int>(s) : 0;
}

void VLTalkBox::recordStarted() {
  // Playback is silenced so that no line sounds into the recording.
  for (const auto& line : m_scripts) line->stopAllSound();
  showNext(false);
}

void VLTalkBox::recordEnded() {
  if (m_btnNext && !m_btnNext->display()) showNext(true);
}

void VLTalkBox::recordComplete(const std::string&, const IRecorder::BytesPtr& pcm) {
  if (!page()) return;
  int score = 0;
  readScore(score, m_pitchs, m_pitchs_ref);
  // The callback also arrives in free talk, where the first result ends the activity.
  if (m_isFreeTalk) {
    // No lines to score: the dialogue counts as complete.
    hideRecordUI(true);
    checkStudyComplete();
    return;
  }
  if (validIdx(m_playIdx)) {
    VLTalkScript& line = *m_scripts[m_playIdx];
    line.setMYData(pcm.get(), score);
    line.viewText(true);
  }
  // With a next button the learner decides when to go on; without one the dialogue may advance by
  // itself.
  if (m_btnNext) {
    showNext(true);
  } else if (NEXT_AUTO) {
    gotoNextAuto();
  }
}

void VLTalkBox::gotoNext() { gotoNextAuto(); }

void VLTalkBox::gotoNextAuto() {
  VLPage* p = page();
  if (!p) return;
  int score = 0;
  Json pitch, ref;
  // Read before hideRecordUI(), which resets the record element.
  readScore(score, pitch, ref);
  hideRecordUI(true);
  showNext(false);
  if (!validIdx(m_playIdx)) return;
  if (m_playIdx == static_cast<int>(m_scripts.size()) - 1) {
    // The last line is not reported on its own; the completed dialogue reports a total instead.
    checkStudyComplete();
    return;
  }
  // The threshold itself passes: with a middle point of 60, a score of 60 counts as correct and 59
  // does not.
  p->userInputs("", score >= static_cast<int>(middlePoint()), false, score, false);
  if (onStage() && m_record && m_bPlay) {
    const int next = m_playIdx + 1;
    schedule(m_waitTime, [this, next] {
      if (onStage() && m_record && m_bPlay) playFrom(next);
    });
  }
  if (rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr) {
    VelaEvent e(VelaEvent::PART_INPUT_CORRECT);
    box->dispatchEvent(e);
  }
}

// Goes on at the learner's request from the recorder. Unlike gotoNextAuto() it reports no score
// for the line and starts the next one without the pause.
void VLTalkBox::manualNext() {
  hideRecordUI(true);
  showNext(false);
  if (!page() || !validIdx(m_playIdx)) return;
  if (m_playIdx == static_cast<int>(m_scripts.size()) - 1) {
    if (!m_studyComplete) checkStudyComplete();
    return;
  }
  if (onStage() && m_record && m_bPlay) playFrom(m_playIdx + 1);
}

void VLTalkBox::hideRecordUI(bool resize) {
  if (!m_record) return;
  m_record->initElement();
  showRecord(false);
  if (resize) fitScroller();
}

void VLTalkBox::checkStudyComplete() {
  // Copied before the toggles are switched off, because their handlers can run inside those calls.
  const std::string mode = m_playType;
  if (hasRoleToggles()) {
    for (const auto& t : {m_btnAll, m_btnA, m_btnB}) t->setToggleOn(false);
    if (m_btnTrans) m_btnTrans->setDisable(false);
  }
  cancelStep();
  // One past the last line marks the dialogue as finished: validIdx() fails, so a late callback or
  // playFrom(-1) finds nothing to play. It is set after the toggles, whose handler may call
  // stopAt().
  m_playIdx = static_cast<int>(m_scripts.size());
  m_bPlay = false;
  setPlayToggle(false);
  m_studyComplete = true;
  VLPage* p = page();
  if (!p || m_scripts.empty()) return;
  for (const auto& line : m_scripts) line->playEnded(mode);
  // After the whole dialogue has been heard, playSeq can add a pass in which the learner takes a
  // role. It follows after twice the normal pause, 1000 ms for a waitTime of 500. m_bPlay goes
  // back on because roleStart() does nothing without it.
  if (hasRoleToggles() && mode == "all" && (m_playSeq == "A" || m_playSeq == "B")) {
    schedule(2.0 * m_waitTime, [this] { roleStart(); });
    m_bPlay = true;
    setPlayToggle(true);
  }
  double sum = 0;
  for (const auto& line : m_scripts) {
    // A negative score means the line has none yet. Then there is no average, and neither the
    // result nor the action and event below are sent.
    if (line->score() < 0) return;
    sum += line->score();
  }
  // The mean is rounded half up: 80 and 85 give 82.5 and so 83.
  const double point = std::floor(sum / static_cast<double>(m_scripts.size()) + 0.5);
  p->userInputs("", true, true, point, false);
  VLActivity* a = p->activity();
  if (a && p->actionManager()) {
    // An activity without a correct action gives an empty name, and nothing is triggered.
    const std::string unic = StrUtil::trim(StrUtil::nteString(a->correct_action(), ""));
    if (Action* act = unic.empty() ? nullptr : p->actionManager()->getActionByUnic(unic))
      act->mouseEventHandler(ActionEvent::TGR_EVENT);
  }
  if (a && !a->user_isAll())
    if (rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr) {
      VelaEvent e(VelaEvent::USER_INPUT);
      box->dispatchEvent(e);
    }
}

void VLTalkBox::roleStart() {
  // Two pauses have passed since this was scheduled, so the conditions are checked again.
  if (!onStage() || !m_bPlay || !hasRoleToggles()) return;
  auto on = m_playSeq == "A" ? m_btnA : m_btnB;
  auto off = m_playSeq == "A" ? m_btnB : m_btnA;
  // Shows whether the toggle's handler acted. If that handler only prepared the run and called
  // stopAt(), the number has changed but m_bPlay is off, and the run still has to be started here.
  const std::uint64_t epoch = m_runEpoch;
  on->setToggleOn(true);
  off->setToggleOn(false);
  // The toggle's handler may have started the run already; one start of line 0 is enough.
  if (m_runEpoch == epoch || !m_bPlay) playFrom(0);
  if (m_viewTransOnRole && m_btnTrans) {
    m_btnTrans->setToggleOn(false);
    m_btnTrans->setDisable(true);
  }
}

void VLTalkBox::btnToggleOn(VLToggleButton& button) {
  if (!hasRoleToggles()) return;
  VLPage* p = page();
  VLActivity* a = p ? p->activity() : nullptr;
  // The run cannot start yet, so a chosen role is switched back off. "All" stays on, because
  // playElement() and playFrom() switch it on themselves, possibly before the lines are ready.
  if (!a || playState() != "playing" || !a->canUserInput() || !isReady()) {
    if (&button == m_btnA.get() || &button == m_btnB.get()) button.setToggleOn(false);
    return;
  }
  for (const auto& line : m_scripts) line->setScriptUser("");
  // Waits at line 0 for the play toggle, or starts from line 0.
  auto waitOrStart = [this] {
    if (m_btnPP && !m_autoPlay) {
      setFocusByIdx(-1, false, false);
      m_scroller->scroll(0, 0, false, true);
      m_playIdx = -1;
      stopAt(-1);
    } else {
      playFrom(0);
    }
  };
  if (&button == m_btnAll.get()) {
    // Switching these off does not stop the run: btnToggleOff() sees that the "all" toggle is
    // still on and returns.
    m_btnA->setToggleOn(false);
    m_btnB->setToggleOn(false);
    // The mode is already running, so the current line starts again and the dialogue does not go
    // back to the beginning.
    if (m_playType == "all" && isPlaying()) {
      playFrom(-1);
      return;
    }
    m_studyComplete = false;
    waitOrStart();
    return;
  }
  const bool isA = &button == m_btnA.get();
  const char* mode = isA ? "a" : "b";
  const char* speaker = isA ? "A" : "B";
  m_btnAll->setToggleOn(false);
  (isA ? m_btnB : m_btnA)->setToggleOn(false);
  if (m_playType == mode && isPlaying()) {
    playFrom(-1);
    return;
  }
  m_studyComplete = false;
  if (m_viewTransOnRole) {
    // The translation is shown for the learner's own lines alone, and the translation toggle is
    // locked so that it cannot undo this during the role.
    for (const auto& line : m_scripts) line->setViewTrans(line->speaker() == speaker);
    if (m_btnTrans) {
      m_btnTrans->setToggleOn(false);
      m_btnTrans->setDisable(true);
    }
  }
  waitOrStart();
}

void VLTalkBox::btnToggleOff() {
  if (!hasRoleToggles()) return;
  // Changing from one toggle to another also switches one off. Only when none is left on does the
  // run stop and all text come back.
  if (m_btnAll->toggleOn() || m_btnA->toggleOn() || m_btnB->toggleOn()) return;
  if (m_btnTrans) m_btnTrans->setDisable(false);
  if (m_bPlay) stopAt(-1);
  for (const auto& line : m_scripts) line->viewText(true);
}

void VLTalkBox::transToggle() {
  // With the extra information in use, the translation toggle has no effect on the lines.
  if (VLConfig::talkUseMoreInfo || !m_btnTrans) return;
  const bool on = m_btnTrans->toggleOn();
  for (const auto& line : m_scripts) line->setViewTrans(on);
}

void VLTalkBox::ppToggle() {
  if (!m_btnPP) return;
  if (m_btnPP->toggleOn()) {
    // Puts the role's translation setting back before resuming, as the lines may have been changed
    // while the dialogue was stopped.
    if (!VLConfig::talkUseMoreInfo && m_viewTransOnRole && (m_playType == "a" || m_playType == "b")) {
      const std::string speaker = m_playType == "a" ? "A" : "B";
      for (const auto& line : m_scripts) line->setViewTrans(line->speaker() == speaker);
    }
    playFrom(-1);
  } else {
    // The position is kept, so the next press plays the same line again from its start.
    stopAt(-1);
  }
}

}  // namespace vela
