/*
 * Drives the character drawing and its three overlays, of which at most one shows at a time.
 * setState hides them all, drops a waiting fade-out and shows the overlay for the new state; the
 * frame listener then moves its alpha until the fade ends. Guidance and result overlays also get a
 * timer that starts the fade-out, and when that fade reaches zero, onFrame calls setState again
 * with "stand by". Frame numbers are kept in members, so that they can be applied again when
 * artwork finishes loading.
 */
#include "vela/widgets/character/ZETOCHAR.h"

#include <algorithm>

#include "vela/common/loader/ClipAsset.h"
#include "vela/engine/VLConfig.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

namespace {
// The artwork is 160 x 200: the bubble on top, the character below (its head from y 68 to
// 148), the result's 60 x 60 badge above the head, clear of the face, and the figure's panel
// at its feet.
constexpr double UNIT_RIGHT = 112;  // right edge of the unit label inside the 120 x 36 panel
constexpr double UNIT_GAP = 5;      // between the figure and its unit

// Falls back to Roboto when the default format names no font family.
rt::TextFieldFormat panelFormat(double size, std::uint32_t color) {
  rt::TextFieldFormat f;
  f.font = VLConfig::defaultFormat()->fontFamily.value_or("Roboto");
  f.size = size;
  f.bold = true;
  f.color = color;
  return f;
}
}  // namespace

ZETOCHAR::ZETOCHAR()
    : m_charClip(ClipAsset::make("char_char", "mc_char")),
      m_guide(ClipAsset::make("char_guide", "mc_guide")),
      m_result(ClipAsset::make("char_result", "mc_result")),
      m_wpmClip(rt::make<rt::Sprite>()),
      m_wpmTxt(rt::make<rt::TextField>()),
      m_wpmUnit(rt::make<rt::TextField>()) {
  m_charClip->setPosition(0, 50);
  addChild(m_charClip);
  m_guide->setPosition(50, 0);
  addChild(m_guide);
  m_result->setPosition(50, 4);
  addChild(m_result);

  m_wpmClip->setName("mc_wpm");
  m_wpmClip->setPosition(20, 156);
  m_wpmClip->addChild(ClipAsset::make("char_wpm", "panel"));
  // The unit sits at the panel's right end, on the figure's baseline; the figure ends beside it.
  m_wpmUnit->setName("wpm_unit");
  m_wpmUnit->setDefaultTextFormat(panelFormat(11, 0x7E57C2));
  m_wpmUnit->setAutoSize(rt::TextFieldAutoSize::Left);
  m_wpmUnit->setMouseEnabled(false);
  // The text is set before the width is read, because the position comes from the measured width:
  // a label 28 wide starts at 112 - 28 = 84, and figureRight() is then 79.
  m_wpmUnit->setText("WPM");
  m_wpmUnit->setPosition(UNIT_RIGHT - m_wpmUnit->fieldWidth(), 11);
  m_wpmClip->addChild(m_wpmUnit);

  m_wpmTxt->setName("wpm_txt");
  rt::TextFieldFormat f = panelFormat(18, 0x5E35B1);
  f.align = rt::TextFieldAlign::Right;
  m_wpmTxt->setDefaultTextFormat(f);
  m_wpmTxt->setAutoSize(rt::TextFieldAutoSize::Right);
  m_wpmTxt->setText("0");
  // figureRight() reads the unit's x, so the unit must already be placed here.
  m_wpmTxt->setPosition(figureRight() - m_wpmTxt->fieldWidth(), 5);
  m_wpmClip->addChild(m_wpmTxt);
  addChild(m_wpmClip);

  m_overlays[0].obj = m_guide;
  m_overlays[1].obj = m_result;
  m_overlays[2].obj = m_wpmClip;
  for (auto& o : m_overlays) {
    o.obj->setAlpha(0);
    o.obj->setVisible(false);
  }
  for (auto* clip : {m_charClip.get(), m_guide.get(), m_result.get()})
    m_conns += clip->addEventListener(rt::Event::COMPLETE, this, &ZETOCHAR::onArtLoaded);
}

ZETOCHAR::~ZETOCHAR() {
  *m_alive = false;
  // The scheduled task holds a pointer into m_overlays and must not outlive them.
  cancelFadeOut();
}

double ZETOCHAR::figureRight() const { return m_wpmUnit->x() - UNIT_GAP; }

void ZETOCHAR::setChar(int type) {
  m_char = type;
  applyFrames();
}

void ZETOCHAR::applyFrames() {
  m_charClip->gotoAndStop(m_char);
  m_guide->gotoAndStop(m_guideFrame);
  m_result->gotoAndStop(m_resultFrame);
}

void ZETOCHAR::onArtLoaded(rt::Event&) { applyFrames(); }

void ZETOCHAR::hideAll() {
  for (auto& o : m_overlays) {
    o.obj->setAlpha(0);
    o.obj->setVisible(false);
    o.fade = Fade::None;
  }
}

// Only one task id is kept, so an old fade-out has to be cancelled before show() stores the next
// one.
void ZETOCHAR::cancelFadeOut() {
  if (!intervalId) return;
  if (auto* r = rt::Runtime::currentOrNull()) r->cancel(intervalId);
  intervalId = 0;
}

// A state without a branch below, such as "stand by", leaves all overlays hidden. The value is
// stored for each state but drawn only for "wpm".
void ZETOCHAR::setState(const std::string& state, double value) {
  m_state = state;
  m_wpm = value;
  hideAll();
  cancelFadeOut();
  if (state == STATE_LISTEN || state == STATE_READY || state == STATE_SPEAK) {
    m_guideFrame = state == STATE_LISTEN ? 1 : state == STATE_READY ? 2 : 3;
    applyFrames();
    show(m_overlays[0], true);
  } else if (state == STATE_EXCELLENT || state == STATE_GOOD || state == STATE_TRYAGAIN) {
    m_resultFrame = state == STATE_EXCELLENT ? 1 : state == STATE_GOOD ? 2 : 3;
    applyFrames();
    show(m_overlays[1], true);
  } else if (state == STATE_WPM) {
    // The figure grows to the left: the field keeps its right edge.
    m_wpmTxt->setText(StrUtil::numberToString(value));
    m_wpmTxt->setX(figureRight() - m_wpmTxt->fieldWidth());
    // No timer here: the figure stays until the next setState call.
    show(m_overlays[2], false);
  }
  updateFrameListener();
}

void ZETOCHAR::show(Overlay& o, bool fadesOut) {
  o.obj->setAlpha(0);
  o.obj->setVisible(true);
  o.fade = Fade::In;
  if (!fadesOut) return;
  auto* r = rt::Runtime::currentOrNull();
  if (!r) return;
  std::weak_ptr<bool> alive = m_alive;
  Overlay* target = &o;
  // The delay counts from the start of the fade-in; if frames are slow, the fade-out sets in from
  // whatever alpha has been reached.
  intervalId = r->schedule(intervalDuration, [this, alive, target] {
    if (alive.expired()) return;
    intervalId = 0;
    target->fade = Fade::Out;
    updateFrameListener();
  });
}

// Listens to frames only while some overlay is fading; m_listening keeps the listener from being
// added twice.
void ZETOCHAR::updateFrameListener() {
  const bool any = std::any_of(std::begin(m_overlays), std::end(m_overlays),
                               [](const Overlay& o) { return o.fade != Fade::None; });
  if (any == m_listening) return;
  m_listening = any;
  if (any) m_conns += addEventListener(rt::Event::ENTER_FRAME, this, &ZETOCHAR::onFrame);
  else removeEventListener(rt::Event::ENTER_FRAME, this, &ZETOCHAR::onFrame);
}

void ZETOCHAR::onFrame(rt::Event&) {
  bool backToStandBy = false;
  for (auto& o : m_overlays) {
    if (o.fade == Fade::In) {
      const double a = std::min(1.0, o.obj->alpha() + 0.1);
      // Ten steps of 0.1 add up to 0.9999999999999999 in doubles; the tolerance makes that exactly
      // 1, so the fade ends in the tenth frame.
      o.obj->setAlpha(a >= 1 - 1e-9 ? 1.0 : a);
      if (o.obj->alpha() >= 1) o.fade = Fade::None;
    } else if (o.fade == Fade::Out) {
      const double a = o.obj->alpha() - 0.1;
      o.obj->setAlpha(a <= 1e-9 ? 0.0 : a);
      if (o.obj->alpha() <= 0) {
        o.fade = Fade::None;
        backToStandBy = true;
      }
    }
  }
  // Called after the loop, since setState resets the overlays the loop walks through. It updates
  // the frame listener itself.
  if (backToStandBy) setState(STATE_STAND_BY, 0);
  else updateFrameListener();
}

}  // namespace vela
