/*
 * Puts a start-up splash on the stage, waits out one timed task and then hands control to the
 * caller's function. begin builds the card, joins the stage and schedules the task, whose id in
 * m_hold is non-zero while the wait runs; the destructor and handOverAt both rely on that id.
 * refit takes its sizes from the stage, so it does nothing until begin has attached the object.
 */
#include "app/Intro2.h"

#include <algorithm>

#include "rt/core/Timer.h"
#include "rt/display/Stage.h"
#include "app/components/Label.h"

namespace app {

Intro2::~Intro2() {
  // An id of 0 means nothing is waiting; a pending task is cancelled only while a runtime still
  // exists.
  if (m_hold)
    if (auto* r = rt::Runtime::currentOrNull()) r->cancel(m_hold);
}

void Intro2::begin(rt::Stage& stage, std::function<void()> done) {
  m_done = std::move(done);
  m_splash = rt::make<rt::Sprite>();
  auto& g = m_splash->graphics();
  g.beginFill(0xFFFFFF, 1);
  g.drawRoundRect(0, 0, SPLASH_W, SPLASH_H, 48, 48);
  g.endFill();
  g.beginFill(bgColor, 1);
  g.drawCircle(SPLASH_W / 2, SPLASH_H * 0.4, SPLASH_W / 5);
  g.endFill();
  auto name = rt::make<Label>();
  name->setStyle("fontFamily", std::string("Roboto"));
  name->setStyle("fontSize", 34.0);
  name->setStyle("fontWeight", std::string("bold"));
  name->setStyle("color", double(bgColor));
  name->setStyle("textAlign", std::string("center"));
  name->setText(TITLE);
  name->setExplicitWidth(SPLASH_W);
  name->validateNow();
  name->setY(SPLASH_H * 0.7);
  m_splash->addChild(name);
  addChild(m_splash);
  // shared_from_this needs an owning shared_ptr, so begin cannot be used on a stack object.
  stage.addChild(std::static_pointer_cast<rt::DisplayObject>(shared_from_this()));
  m_conns += stage.addEventListener(rt::Event::RESIZE, rt::ListenerKey{this, 1}, [this](rt::Event&) { refit(); });
  refit();
  // The splash has one frame: its last frame is reached at once.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_hold = rt::Runtime::current().schedule(delayTime, [this, self] {
    // Held for the call: leaving the stage may drop the last reference (an application gone
    // while its splash showed), and m_done must still be there.
    const auto keep = self.lock();
    if (!keep) return;
    m_hold = 0;
    m_finished = true;
    if (auto* st = this->stage()) st->removeEventListener(rt::Event::RESIZE, rt::ListenerKey{this, 1});
    if (auto* p = parent()) p->removeChild(this);
    if (m_done) m_done();
  });
}

std::optional<double> Intro2::handOverAt() const {
  auto* r = rt::Runtime::currentOrNull();
  return m_hold && r ? r->dueTime(m_hold) : std::nullopt;
}

void Intro2::refit() {
  rt::Stage* st = stage();
  if (!st || !m_splash) return;
  double aw = st->stageWidth(), ah = st->stageHeight();
  m_splash->setScaleX(1);
  m_splash->setScaleY(1);
  auto& g = graphics();
  g.clear();
  if (aw < 10 || ah < 10) return;
  g.beginFill(bgColor, bgAlpha);
  g.drawRect(0, 0, aw, ah);
  g.endFill();
  // The scale only shrinks: a 120 by 480 stage gives min(0.5, 2) = 0.5, so the card is 120 square
  // at x 0, y 180.
  double s = 1;
  if (SPLASH_W > aw || SPLASH_H > ah) s = std::min(aw / SPLASH_W, ah / SPLASH_H);
  m_splash->setScaleX(s);
  m_splash->setScaleY(s);
  m_splash->setX((aw - SPLASH_W * s) / 2);
  m_splash->setY((ah - SPLASH_H * s) / 2);
}

}  // namespace app
