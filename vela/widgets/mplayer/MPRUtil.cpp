/*
 * Stateless helpers for the player's controls: taking named parts out of a skin, attaching and
 * detaching them, emptying display trees, and following the pointer across the stage.
 * holdScreenPointer() is built on screenPointer() and remembers the stage so that the listeners
 * can be taken off again.
 */
#include "vela/widgets/mplayer/MPRUtil.h"

#include "rt/clip/AnimationClip.h"
#include "rt/core/Runtime.h"
#include "rt/device/Device.h"
#include "rt/display/Bitmap.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "rt/display/Sprite.h"
#include "rt/text/TextField.h"

namespace vela {

// Empties the whole tree beneath o but leaves o itself with its parent. Disposing of a bitmap's
// data affects anything else that shares it.
void MPRUtil::unloadDisplayObj(rt::DisplayObject* o) {
  if (!o) return;
  if (auto* clip = dynamic_cast<rt::AnimationClip*>(o)) clip->stop();
  if (auto* c = dynamic_cast<rt::DisplayObjectContainer*>(o)) {
    // Goes from the last child down so that removal does not shift the indices still to come; the
    // local pointer keeps each child alive until it has been unloaded.
    for (int i = c->numChildren() - 1; i >= 0; --i) {
      rt::DisplayObjectPtr child = c->getChildAt(i);
      c->removeChildAt(i);
      unloadDisplayObj(child.get());
    }
    if (auto* s = dynamic_cast<rt::Sprite*>(o)) s->graphics().clear();
    return;
  }
  if (auto* b = dynamic_cast<rt::Bitmap*>(o)) {
    if (auto d = b->bitmapData()) d->dispose();
  } else if (auto* s = dynamic_cast<rt::Shape*>(o)) {
    s->graphics().clear();
  } else if (auto* t = dynamic_cast<rt::TextField*>(o)) {
    t->setText("");
  }
}

void MPRUtil::stopEvent(rt::Event& e) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

bool MPRUtil::hoverPointer() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  rt::Device* d = r ? r->service<rt::Device>() : nullptr;
  // Without a runtime or device service, a hovering pointer is assumed.
  return d ? d->hoverPointer() : true;
}

// Each event type gets two listeners: one in the capture phase for events on objects within the
// stage, and one for events whose target is the stage itself. When on is false, move and up are
// not read and may be empty.
void MPRUtil::screenPointer(rt::EventDispatcher& stage, const void* owner, const std::function<void(rt::Event&)>& move,
                            const std::function<void(rt::Event&)>& up, bool on) {
  const std::pair<const char*, const std::function<void(rt::Event&)>*> kinds[] = {
      {rt::MouseEvent::MOUSE_MOVE, &move}, {rt::MouseEvent::MOUSE_UP, &up}};
  // The tags are counted in the same order for adding and removing, so the keys match.
  std::uint64_t tag = 0x5C2EE0;
  for (const auto& [type, fn] : kinds) {
    const rt::ListenerKey capture{owner, ++tag}, atStage{owner, ++tag};
    if (!on) {
      stage.removeEventListener(type, capture, true);
      stage.removeEventListener(type, atStage, false);
      continue;
    }
    stage.addEventListener(type, capture, *fn, true, 1000).release();
    rt::EventDispatcher* st = &stage;
    auto f = *fn;
    stage.addEventListener(type, atStage, [st, f](rt::Event& e) {
      if (e.target() == st) f(e);
    }, false, 1000).release();
  }
}

void MPRUtil::resetTransform(rt::DisplayObject* o) {
  if (o) o->setMatrix(rt::Matrix());
}

// Follows a dotted path of child names: "a.b" finds child a, then b inside it. A missing step, or
// one that is not a container, gives null.
rt::DisplayObjectPtr MPRUtil::part(const rt::DisplayObject* from, const std::string& path) {
  const rt::DisplayObject* at = from;
  rt::DisplayObjectPtr found;
  std::size_t begin = 0;
  while (at) {
    auto* c = dynamic_cast<const rt::DisplayObjectContainer*>(at);
    if (!c) return nullptr;
    std::size_t dot = path.find('.', begin);
    found = c->getChildByName(path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
    if (!found || dot == std::string::npos) return found;
    at = found.get();
    begin = dot + 1;
  }
  return nullptr;
}

// Moves the part out of its parent, so asking again for the same path no longer finds it. The
// skin's own placement is dropped and the caller must position the part.
rt::DisplayObjectPtr MPRUtil::takePart(const rt::DisplayObject* from, const std::string& path) {
  rt::DisplayObjectPtr p = part(from, path);
  if (!p) return nullptr;
  p->removeFromParent();
  resetTransform(p.get());
  return p;
}

void MPRUtil::attach(rt::DisplayObjectContainer* parent, const rt::DisplayObjectPtr& child) {
  if (parent && child && child->parent() != parent) parent->addChild(child);
}

void MPRUtil::detach(const rt::DisplayObjectPtr& child) {
  if (child && child->parent()) child->removeFromParent();
}

void MPRUtil::holdScreenPointer(rt::DisplayObject& owner, std::weak_ptr<rt::EventDispatcher>& held, bool on,
                                const std::function<void(rt::Event&)>& move,
                                const std::function<void(rt::Event&)>& up) {
  // The old hold is removed first, even when turning on, because the owner may have moved to
  // another stage. The weak pointer lets a stage that has gone be skipped.
  if (auto st = held.lock()) screenPointer(*st, &owner, nullptr, nullptr, false);
  held.reset();
  rt::Stage* st = owner.stage();
  if (!on || !st) return;
  screenPointer(*st, &owner, move, up, true);
  held = st->shared_from_this();
}

}  // namespace vela
