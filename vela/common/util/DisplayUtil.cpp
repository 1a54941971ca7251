/*
 * Tears down a display tree by testing each object's kind and recursing into containers. The
 * loader test comes first, since a loader may be a container too and has to unload its own
 * content. Exceptions from stopping, unloading and disposing are swallowed, so one bad item does
 * not keep its siblings loaded.
 */
#include "vela/common/util/DisplayUtil.h"

#include "rt/clip/AnimationClip.h"
#include "rt/display/Bitmap.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Shape.h"
#include "rt/text/TextField.h"

namespace vela {

namespace {
// Runs fn and swallows whatever it throws: unloading goes on past a faulty item.
template <class F>
bool quietly(F&& fn) {
  try {
    fn();
    return true;
  } catch (...) {
    return false;
  }
}
}  // namespace

void DisplayUtil::stopAllClips(rt::DisplayObjectContainer* c) {
  for (const auto& child : c->children()) {
    if (auto* clip = dynamic_cast<rt::AnimationClip*>(child.get())) quietly([clip] { clip->stop(); });
    if (dynamic_cast<IContentLoader*>(child.get())) continue;  // its content is stopped by its own unload
    if (auto* sub = dynamic_cast<rt::DisplayObjectContainer*>(child.get())) stopAllClips(sub);
  }
}

void DisplayUtil::unloadAll(rt::DisplayObject* d) {
  if (!d) return;
  if (auto* loader = dynamic_cast<IContentLoader*>(d)) {
    if (!quietly([loader] { loader->unloadAndStop(); })) quietly([loader] { loader->unload(); });
    return;
  }
  if (auto* c = dynamic_cast<rt::DisplayObjectContainer*>(d)) {
    // Clips are stopped while the tree is still whole; stopAllClips leaves out c itself, which is
    // stopped further down.
    quietly([c] { stopAllClips(c); });
    while (c->numChildren() > 0) {
      // This pointer keeps the detached child alive until its own unload is done.
      rt::DisplayObjectPtr child = c->removeChildAt(c->numChildren() - 1);  // the top-most child first
      unloadAll(child.get());
    }
    if (auto* sprite = dynamic_cast<rt::Sprite*>(c)) sprite->graphics().clear();
    if (auto* clip = dynamic_cast<rt::AnimationClip*>(c)) quietly([clip] { clip->stop(); });
    return;
  }
  if (auto* bitmap = dynamic_cast<rt::Bitmap*>(d)) {
    quietly([bitmap] {
      if (auto data = bitmap->bitmapData()) data->dispose();
    });
    return;
  }
  if (auto* shape = dynamic_cast<rt::Shape*>(d)) {
    shape->graphics().clear();
    return;
  }
  if (auto* field = dynamic_cast<rt::TextField*>(d)) field->setText("");
}

}  // namespace vela
