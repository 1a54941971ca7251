/*
 * Shows the script text in two places: ScriptBox is a strip with toggles for the original line and
 * the translation, ScriptPopup a resizable panel with a close button. Each takes its parts from
 * the skin in initUI and is handed its text through setText, in either order. The player's
 * scriptViewLang limits which languages the strip offers, while the text object holds what is
 * shown now, and the toggles' looks are set from it. Both classes remember the last size, so
 * layout can be repeated when the text changes or the object reaches the stage.
 */
#include "vela/widgets/mplayer/ScriptBox.h"

#include <algorithm>
#include <cctype>

#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {

// Looks at direct children only and returns the first text field in child order. A null look or
// one that is no container gives null, since the cast then fails.
std::shared_ptr<rt::TextField> firstTextField(const rt::DisplayObjectPtr& look) {
  auto* c = dynamic_cast<rt::DisplayObjectContainer*>(look.get());
  if (!c) return nullptr;
  for (const auto& child : c->children())
    if (auto t = std::dynamic_pointer_cast<rt::TextField>(child)) return t;
  return nullptr;
}

// Null is ignored in both overloads, so state can be applied before the strip is built or when the
// optional sub look is absent.
void show(const ButtonObjPtr& b, bool on) {
  if (b) b->setButtonVisible(on);
}
void show(const rt::DisplayObjectPtr& o, bool on) {
  if (o) o->setVisible(on);
}

}  // namespace

ScriptBox::ScriptBox(MPRBase* player) : m_player(player) {
  m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, this, &ScriptBox::_added);
}

ScriptBox::~ScriptBox() = default;

// The original line is offered unless the setting is SCRIPT_KOR; showTran mirrors this with
// SCRIPT_ENG. Without a player or config both are offered.
bool ScriptBox::showLine() const {
  return !(m_player && m_player->config() && m_player->config()->scriptViewLang == PlayerConfig::SCRIPT_KOR);
}
bool ScriptBox::showTran() const {
  return !(m_player && m_player->config() && m_player->config()->scriptViewLang == PlayerConfig::SCRIPT_ENG);
}

std::string ScriptBox::langLabel(const std::string& code) {
  if (code == "zh-Hans" || code == "zh-Hant") return "CN";
  // Must come before the two-letter rule, which would give "JA". That rule turns "ko" into "KO";
  // every other code, the empty one included, falls through to "EN".
  if (code == "ja") return "JP";
  if (code.size() == 2) {
    std::string r = code;
    for (auto& ch : r) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return r;
  }
  return "EN";
}

// Returns the text to the configured languages with the sub language off. When the view already
// matches, only the load call is made, and the caller decides through the flag whether it reloads.
void ScriptBox::bringBack(bool reloadWhenSame) {
  if (!m_text) return;
  const bool l = showLine(), t = showTran();
  if (m_text->viewEng() != l || m_text->viewKor() != t || m_text->viewSub()) {
    m_text->setLoadLang(l, t, false);
    m_text->setViewLang(l, t, false);
  } else {
    m_text->setLoadLang(l, t, reloadWhenSame);
  }
}

// Setting the same text again does nothing, so its view is kept. A replaced text is taken off the
// display and cleared; null simply leaves the strip without text.
void ScriptBox::setText(const MPRScriptTextPtr& text) {
  if (text == m_text) return;
  if (m_text) {
    m_text->removeFromParent();
    m_text->clear();
  }
  m_text = text;
  if (!m_text) return;
  addChild(m_text);
  m_text->setPosition(PADDING, PADDING);
  resize(m_width);
  m_text->setLoadLang(showLine(), showTran(), false);
  m_text->setViewLang(showLine(), showTran(), false);
}

// One of two handlers is chosen by tran, so a listener must be removed with the same flag it was
// added with.
void ScriptBox::listenLook(const rt::DisplayObjectPtr& o, bool tran, bool on) {
  if (!o) return;
  if (on) m_conns += o->addEventListener(rt::MouseEvent::CLICK, this, tran ? &ScriptBox::_tranClick : &ScriptBox::_orgClick);
  else o->removeEventListener(rt::MouseEvent::CLICK, this, tran ? &ScriptBox::_tranClick : &ScriptBox::_orgClick);
}

void ScriptBox::initUI(const rt::DisplayObject& skin) {
  // m_bg doubles as the mark that the strip is built; a second call only resets the languages.
  if (m_bg) {
    bringBack(true);
    return;
  }
  // Everything needed is checked before anything is taken, because takePart moves parts out of the
  // skin and stopping halfway would leave both sides incomplete.
  const char* required[] = {"subtitle_box._bgBox", "subtitle_box._btnEng.btn_off", "subtitle_box._btnEng.btn_disable",
                            "subtitle_box._btnKor.btn_off", "subtitle_box._btnKor.btn_disable"};
  for (const char* p : required)
    if (!MPRUtil::part(&skin, p)) return;  // stays unbuilt
  auto take = [&](const std::string& p) { return MPRUtil::takePart(&skin, "subtitle_box." + p); };
  m_bg = take("_bgBox");
  // Index 0 keeps the background behind a text that was set earlier.
  addChildAt(m_bg, 0);
  const bool l = showLine(), t = showTran();

  m_btnOrg_off = take("_btnEng.btn_disable");
  m_btnOrg = ButtonObj::make(take("_btnEng.btn_off"), take("_btnEng.btn_on"));
  m_btnOrg_off->setVisible(false);
  addChild(m_btnOrg_off);
  addChild(m_btnOrg);
  m_btnOrg->setButtonVisible(l);
  listenLook(m_btnOrg_off, false, true);
  listenLook(m_btnOrg, false, true);

  // The looks are held in locals so that their text fields can be found before the button takes
  // the looks over.
  auto tranOff = take("_btnKor.btn_off"), tranOn = take("_btnKor.btn_on");
  m_btnTran_off = take("_btnKor.btn_disable");
  m_tranTF = firstTextField(tranOff);
  m_tranTF_over = firstTextField(tranOn);
  m_tranTF_off = firstTextField(m_btnTran_off);
  for (const auto& tf : {m_tranTF, m_tranTF_over, m_tranTF_off}) {
    if (!tf) continue;
    tf->setAutoSize(rt::TextFieldAutoSize::Center);
    tf->setMultiline(false);
    tf->setWordWrap(false);
    // The player hands over the user's language before the strip is built.
    if (!m_userLang.empty()) tf->setText(langLabel(m_userLang));
  }
  m_btnTran = ButtonObj::make(tranOff, tranOn);
  addChild(m_btnTran);
  addChild(m_btnTran_off);
  m_btnTran->setButtonVisible(t);
  m_btnTran_off->setVisible(false);
  listenLook(m_btnTran, true, true);
  listenLook(m_btnTran_off, true, true);

  // The sub look is optional, so every later use of m_btnTran_sub has to allow for null.
  if (MPRUtil::part(&skin, "subtitle_box._btnSub.btn_off")) {
    m_btnTran_sub = ButtonObj::make(take("_btnSub.btn_off"), take("_btnSub.btn_on"));
    m_btnTran_sub->setButtonVisible(false);
    addChild(m_btnTran_sub);
    listenLook(m_btnTran_sub, true, true);
  }
  if (m_text) {
    m_text->setLoadLang(l, t, false);
    m_text->setViewLang(l, t, false);
  }
}

// May be called before initUI: the language is then only stored, and initUI writes the label. With
// a sub language the current view is kept and the look for its stage is shown; without one,
// bringBack returns the view to the configured languages.
void ScriptBox::setUserLang(const std::string& lang, const std::string& sub) {
  const bool built = m_btnTran && m_btnTran_off;
  if (built) {
    show(m_btnTran, false);
    show(m_btnTran_off, false);
  }
  m_userLang = lang;
  m_userLang_sub = sub;
  const std::string lab = langLabel(lang);
  for (const auto& tf : {m_tranTF, m_tranTF_over, m_tranTF_off})
    if (tf) tf->setText(lab);
  const bool t = showTran();
  const bool tranOn = t && (!m_text || m_text->viewKor());
  if (!sub.empty()) {
    if (!built) return;
    const bool subOn = m_text && m_text->viewSub();
    if (tranOn) {
      show(m_btnTran, t && !subOn);
      show(m_btnTran_off, false);
      show(m_btnTran_sub, subOn);
    } else {
      show(m_btnTran_off, t);
      show(m_btnTran, false);
      show(m_btnTran_sub, false);
    }
  } else {
    bringBack(true);
    if (!built) return;
    show(m_btnTran, t && tranOn);
    show(m_btnTran_off, t && !tranOn);
    show(m_btnTran_sub, false);
  }
}

// All translation looks lead here, so the next stage is worked out from the text and not from the
// look that was clicked. With a sub language, clicks cycle (kor, sub) from (off, off) to (on, off)
// to (on, on) and back; the original line is left as it is.
void ScriptBox::_tranClick(rt::Event&) {
  if ((m_player && m_player->config() && m_player->config()->scriptViewLang == PlayerConfig::SCRIPT_ENG) || !m_text ||
      !m_btnTran || !m_btnTran_off)
    return;
  const bool eng = m_text->viewEng();
  if (!m_userLang_sub.empty()) {
    if (m_text->viewKor() && m_text->viewSub()) {
      m_text->setViewLang(eng, false, false);
      show(m_btnTran_off, true);
      show(m_btnTran, false);
      show(m_btnTran_sub, false);
    } else if (m_text->viewKor()) {
      m_text->setViewLang(eng, true, true);
      // Without a sub-language look the normal look stands for that stage.
      show(m_btnTran_sub, true);
      show(m_btnTran, !m_btnTran_sub);
      show(m_btnTran_off, false);
    } else {
      m_text->setViewLang(eng, true, false);
      show(m_btnTran, true);
      show(m_btnTran_off, false);
      show(m_btnTran_sub, false);
    }
    return;
  }
  // Without a sub language there are two stages, and a click simply flips the translation.
  const bool kor = !m_text->viewKor();
  m_text->setViewLang(eng, kor, false);
  show(m_btnTran, kor);
  show(m_btnTran_off, !kor);
  show(m_btnTran_sub, false);
}

void ScriptBox::_orgClick(rt::Event&) {
  if ((m_player && m_player->config() && m_player->config()->scriptViewLang == PlayerConfig::SCRIPT_KOR) || !m_text ||
      !m_btnOrg || !m_btnOrg_off)
    return;
  const bool eng = !m_text->viewEng();
  // The translation and sub states are passed back unchanged, because setViewLang sets all three
  // at once.
  m_text->setViewLang(eng, m_text->viewKor(), m_text->viewSub());
  show(m_btnOrg, eng);
  show(m_btnOrg_off, !eng);
}

void ScriptBox::_added(rt::Event& e) {
  if (e.target() != this) return;
  resize(m_width);
  if (!m_text) return;
  const bool l = showLine(), t = showTran();
  if (m_text->viewEng() != l || m_text->viewKor() != t) {
    // A sub language being shown survives the move to the stage if translations are offered at
    // all. Unlike in bringBack, it does not count as a difference by itself.
    const bool sub = t && m_text->viewSub();
    m_text->setLoadLang(l, t, false);
    m_text->setViewLang(l, t, sub);
  } else {
    m_text->setLoadLang(l, t, true);
  }
}

void ScriptBox::reset() {
  const bool l = showLine(), t = showTran();
  show(m_btnTran, t);
  show(m_btnTran_off, false);
  show(m_btnTran_sub, false);
  show(m_btnOrg, l);
  show(m_btnOrg_off, false);
  if (m_text) {
    m_text->setLoadLang(l, t, false);
    m_text->setViewLang(l, t, false);
  }
}

void ScriptBox::resize(double W) {
  // The width is stored even when nothing can be laid out yet, because setText and _added repeat
  // the layout with it. Past the check below the toggles exist, since initUI creates them together
  // with m_bg.
  m_width = W;
  if (W <= 0 || !m_bg) return;
  m_bg->setWidth(W);
  const bool l = showLine(), t = showTran();
  double y = PADDING, gap = 4;
  if (l && t) {
    // Undoes the 0.75 scale of the single-toggle layout before the height is read.
    m_bg->setScaleY(1);
    // The free height is split into three equal gaps. An 88 px strip with two 30 px toggles gives
    // 28 / 3, about 9.3, so the toggles start at about 9.3 and 48.7.
    gap = (m_bg->height() - m_btnOrg->height() - m_btnTran->height()) / 3;
    y = gap;
  } else if (l) {
    m_bg->setScaleY(0.75);
    y = (m_bg->height() - m_btnOrg->height()) / 2;
  } else if (t) {
    // One toggle needs less room: at 0.75 the 88 px strip is 66 high, and a 30 px toggle is
    // centred at y = 18.
    m_bg->setScaleY(0.75);
    y = (m_bg->height() - m_btnTran->height()) / 2;
  }
  // Zero means that no toggle column has been placed. The translation toggle reuses the original
  // toggle's x when there is one, so both share a left edge.
  double x = 0;
  if (l) {
    const bool eng = !m_text || m_text->viewEng();
    show(m_btnOrg, eng);
    show(m_btnOrg_off, !eng);
    x = W - PADDING - m_btnOrg->width();
    m_btnOrg->setPosition(x, y);
    m_btnOrg_off->setPosition(x, y);
    y += m_btnOrg->height() + gap;
  } else {
    show(m_btnOrg, false);
    show(m_btnOrg_off, false);
  }
  if (t) {
    const bool kor = !m_text || m_text->viewKor();
    const bool sub = m_text && m_text->viewKor() && m_text->viewSub();
    show(m_btnTran_sub, sub);
    // Without a sub look the normal look stays on for the sub stage, as in _tranClick.
    show(m_btnTran, kor && !(sub && m_btnTran_sub));
    show(m_btnTran_off, !kor);
    if (x == 0) x = W - PADDING - m_btnTran->width();
    m_btnTran->setPosition(x, y);
    m_btnTran_off->setPosition(x, y);
    if (m_btnTran_sub) m_btnTran_sub->setPosition(x, y);
    y += m_btnTran->height() + gap;
  } else {
    show(m_btnTran, false);
    show(m_btnTran_off, false);
    show(m_btnTran_sub, false);
  }
  if (m_text) {
    if (x == 0) x = W - PADDING - m_btnOrg->width();
    m_text->setPosition(PADDING, PADDING);
    // The text starts at PADDING and ends at x - PADDING, which leaves one padding before the
    // toggles.
    m_text->resize(x - 2 * PADDING, m_bg->height() - 2 * PADDING);
  }
}

void ScriptBox::unload() {
  removeEventListener(rt::Event::ADDED_TO_STAGE, this, &ScriptBox::_added);
  if (m_bg) {
    MPRUtil::detach(m_bg);
    MPRUtil::unloadDisplayObj(m_bg.get());
    m_bg.reset();
  }
  // Plain looks are emptied by MPRUtil, while the buttons in the next loop have an unload of their
  // own. In both loops the pointer comparison recovers the tran flag used in initUI, so the right
  // handler is removed.
  for (auto* look : {&m_btnOrg_off, &m_btnTran_off}) {
    if (!*look) continue;
    listenLook(*look, look == &m_btnTran_off, false);
    MPRUtil::detach(*look);
    MPRUtil::unloadDisplayObj(look->get());
    look->reset();
  }
  for (auto* b : {&m_btnOrg, &m_btnTran, &m_btnTran_sub}) {
    if (!*b) continue;
    listenLook(*b, b != &m_btnOrg, false);
    MPRUtil::detach(*b);
    (*b)->unload();
    b->reset();
  }
  // These point into looks that have just been emptied, so they are released as well.
  m_tranTF.reset();
  m_tranTF_over.reset();
  m_tranTF_off.reset();
  if (m_text) {
    m_text->removeFromParent();
    m_text->clear();
    m_text.reset();
  }
}

// --- ScriptPopup

ScriptPopup::ScriptPopup(MPRBase* player) : m_player(player) {
  // resize does nothing off the stage, so reaching it has to trigger the layout.
  m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, this, &ScriptPopup::_added);
}

ScriptPopup::~ScriptPopup() = default;

void ScriptPopup::setText(const MPRScriptTextPtr& text) {
  if (text == m_text) return;
  if (m_text) {
    m_text->removeFromParent();
    m_text->clear();
  }
  m_text = text;
  if (m_text) addChild(m_text);
  resize(m_width, m_height);
}

void ScriptPopup::initUI(const rt::DisplayObject& skin) {
  // Both parts must be there before the old ones are dropped, so a skin without them leaves the
  // current popup as it was.
  if (!MPRUtil::part(&skin, "script_box") || !MPRUtil::part(&skin, "script_box._btnclose")) return;
  if (m_bg) MPRUtil::detach(m_bg);
  if (m_closeBtn) {
    m_closeBtn->removeEventListener(rt::MouseEvent::CLICK, this, &ScriptPopup::_closeClick);
    MPRUtil::detach(m_closeBtn);
  }
  m_bg = MPRUtil::takePart(&skin, "script_box");
  addChildAt(m_bg, 0);
  // The close looks are taken out of the panel itself, so stretching the panel in resize does not
  // distort them.
  m_closeBtn = ButtonObj::make(MPRUtil::takePart(m_bg.get(), "_btnclose"), MPRUtil::takePart(m_bg.get(), "_btnclose_on"));
  m_closeBtn->setUseHandCursor(true);
  m_conns += m_closeBtn->addEventListener(rt::MouseEvent::CLICK, this, &ScriptPopup::_closeClick);
  // Panel at 0 and button at 1 keep both beneath a text that was added earlier.
  addChildAt(m_closeBtn, 1);
}

void ScriptPopup::resize(double width, double height) {
  m_width = width;
  m_height = height;
  if (width <= 0 || height <= 0 || !stage() || !m_bg || !m_closeBtn) return;
  m_bg->setWidth(width);
  m_bg->setHeight(height);
  const double c = m_closeBtn->width();
  m_closeBtn->setPosition(width - c, 0);
  if (!m_text) return;
  m_text->setPosition(c, c / 2);
  m_text->setScaleX(m_scale);
  m_text->setScaleY(m_scale);
  // The size is divided by the scale because the text is laid out in its own units. For 800 x 600
  // with a 40 px button the text covers 720 x 560; at scale 2 it is told 360 x 280.
  m_text->resize((width - 2 * c) / m_scale, (height - c) / m_scale);
}

// Only announces the click; hiding the popup is left to whoever listens for the event.
void ScriptPopup::_closeClick(rt::Event&) {
  MPRUIEvent e(MPRUIEvent::SCRIPT_POPUP_OFF);
  dispatchEvent(e);
}

void ScriptPopup::_added(rt::Event& e) {
  if (e.target() == this) resize(m_width, m_height);
}

void ScriptPopup::unload() {
  // This listener is added only in the constructor, so an unloaded popup no longer lays itself out
  // on reaching the stage.
  removeEventListener(rt::Event::ADDED_TO_STAGE, this, &ScriptPopup::_added);
  if (m_bg) {
    MPRUtil::detach(m_bg);
    MPRUtil::unloadDisplayObj(m_bg.get());
    m_bg.reset();
  }
  if (m_closeBtn) {
    m_closeBtn->removeEventListener(rt::MouseEvent::CLICK, this, &ScriptPopup::_closeClick);
    MPRUtil::detach(m_closeBtn);
    m_closeBtn->unload();
    m_closeBtn.reset();
  }
  if (m_text) {
    m_text->removeFromParent();
    m_text.reset();
  }
}

}  // namespace vela
