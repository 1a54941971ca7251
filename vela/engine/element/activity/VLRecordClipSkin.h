#pragma once
// VLRecordClipSkin: what the clip-based recorder skins share. Each skin class keeps one
// SharedClip: the ZETORECORD clip built the first time one of its skins is made, measured once
// as the natural size, with the buttons taken from it and a snapshot picture. The clip shows in
// the skin that took it last; a skin whose element came on stage while the clip was shown
// elsewhere shows the snapshot. A skin holds its element and its last state, and acts only
// while enabled (on the stage, the shared recorder loaded and claimed by its element).
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/display/Sprite.h"
#include "vela/engine/element/activity/IRecorderComp.h"

namespace rt {
class AnimationClip;
class Bitmap;
}  // namespace rt

namespace vela {

class ButtonObj;
class VLRecord;
class ZETORECORD;

class VLRecordClipSkin : public rt::Sprite, public IRecorderComp {
public:
  struct SharedClip {
    std::shared_ptr<ZETORECORD> mov;
    std::shared_ptr<rt::Bitmap> bmp;
    double width = 0, height = 0;

    // Makes the clip at the identity transform, measures it and makes the empty snapshot.
    void build(bool wide = false);
    // A button from the looks of the clip's child `name` (no disabled look without
    // withDisable), added on top of the clip with the transform of the child `placeFrom`,
    // hidden; none when the clip has no such child.
    std::shared_ptr<ButtonObj> button(const std::string& name, const std::string& placeFrom, bool withDisable = true);
    // The clip as shown now, into a transparent picture of the natural size (once).
    void drawSnapshot();
    // Unloads the buttons and drops the clip and snapshot.
    void reset(std::initializer_list<std::shared_ptr<ButtonObj>*> buttons);
  };

  ~VLRecordClipSkin() override;

  // --- IComponentInfo
  rt::DisplayObjectPtr disp() override { return shared(); }
  bool isLoaded() const override { return true; }
  double width_org() const override { return m_shared.width; }
  double height_org() const override { return m_shared.height; }

  // --- IRecorderComp
  const std::string& state() const override { return m_state; }
  void addedToStage(rt::DisplayObject* root) override;
  void removedFromStage(rt::DisplayObject*) override {}
  // The shared clip's animations, each in the state its part or look keeps (the skin's states
  // only show and hide them): the first skin on stage draws its clip and snapshot with them.
  bool prepareAhead(int& budget) override;

  bool showsClip() const;
  bool showsSnapshot() const;

protected:
  VLRecordClipSkin(VLRecord& element, SharedClip& clip, const char* name);
  bool enabled() const;
  // Enabled, with its element, on a page whose activity accepts input now.
  bool canStart() const;
  // Removes the snapshot from this skin and takes the clip from wherever it is.
  void takeClip();
  // Registers fn for clicks on the button (kept until unhook()).
  void hook(const std::shared_ptr<ButtonObj>& b, std::function<void(rt::Event&)> fn);
  void unhook() { m_buttonHooks.clear(); }
  // The snapshot of the first enabled "ready".
  void snapshotOnReady(const std::string& state);
  // A named child of the clip (none when the clip has no such child).
  rt::DisplayObjectPtr part(const std::string& name) const;
  // Shows or hides a part, which never takes pointer input.
  void showPart(const std::string& name, bool on) const;
  static void showButton(const std::shared_ptr<ButtonObj>& b, bool visible, bool enabled = true);
  static bool buttonShown(const std::shared_ptr<ButtonObj>& b);
  static bool buttonActive(const std::shared_ptr<ButtonObj>& b);
  // An animation at rest (frame 1, hidden) or playing from frame 1.
  static void rest(const std::shared_ptr<rt::AnimationClip>& a);
  static void playFromStart(const std::shared_ptr<rt::AnimationClip>& a);

  VLRecord* m_record;
  std::string m_state;
  SharedClip& m_shared;

private:
  rt::Connections m_buttonHooks;
};

}  // namespace vela
