#pragma once
// VLHelperComp: the built-in helper character as a hosted component. One live character clip
// (ZETOCHAR) serves the whole application: the display that plays holds it; every other
// display shows a still picture of its character, drawn once from the live clip. Only the
// display that holds the clip on the display tree forwards characters and states to it.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/display/Bitmap.h"
#include "rt/display/Sprite.h"
#include "vela/engine/element/base/IComponentInfo.h"

namespace vela {

class ZETOCHAR;

class VLHelperComp final : public rt::Sprite, public IComponentInfo {
public:
  // Types 1..4 always; 5 and 6 only when the widget defines them (0: it does not).
  static int TYPE_5();
  static int TYPE_6();

  VLHelperComp();
  ~VLHelperComp() override;

  rt::DisplayObjectPtr disp() override { return shared(); }
  bool isLoaded() const override { return true; }
  double width_org() const override;
  double height_org() const override;
  void load() override {}
  void destory() override;

  // Takes the live clip from whichever display holds it and shows this display's character.
  void addClip();
  void setCharacter(int type);
  void setState(const std::string& state);
  void setWPM(double n);
  // On the display tree and holding the live clip.
  bool enabled() const;
  int character() const { return m_type; }
  bool holdsClip() const;

  // The application's one live clip (made by the first display), and the still picture of a
  // type (none while the artwork has not loaded).
  static std::shared_ptr<ZETOCHAR> sharedClip();
  static std::shared_ptr<rt::Bitmap> still(int type);

private:
  void onAdded();
  static int normalType(int type);
  static void makeStills();

  int m_type = 1;
  rt::Connection m_addedConn;
};

}  // namespace vela
