#pragma once
// VLImage ("img"): one jpg, png or gif picture, fitted to the content box; with a scrollable
// style, scaled to cover the box inside a touch scroller that two sibling buttons may drive.
// The decoded picture belongs to the shared per-address loader and is never copied.
#include <memory>
#include <string>

#include "rt/display/Bitmap.h"
#include "vela/engine/element/base/VLLoadElement.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace vela {

class VLButton;
class VLScroller;

class VLImage : public VLPooled<VLImage, VLLoadElement> {
public:
  static constexpr const char* TAG = "img";
  // How far a held scroll button moves the picture each frame.
  static constexpr double SCROLL_STEP = 10;
  using VLPooled::VLPooled;
  VLImage();
  // For the kinds built on the image element, each with its own tag.
  explicit VLImage(std::string type);
  ~VLImage() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void returnMe() override;
  void initElement() override;
  void resetComplete() override;
  bool isImageElement() const override { return true; }

  VLScroller* scroller() const { return m_scroller.get(); }
  const std::shared_ptr<rt::Bitmap>& bitmap() const { return m_bmp; }

protected:
  void unload() override;
  void loadByURL(const std::string& url) override;
  void unloadContent() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  void myDrawBG() override;
  // Once per load: a picture that arrives at once must not complete the image twice.
  void contentLoadComplete() override;

  std::shared_ptr<rt::Bitmap> m_bmp;
  VLImgLoaderPtr m_loader;

private:
  void onLoaded();
  void onFailed();
  void dropLoader();
  void showBitmap();
  bool vertical() const;
  void updateScrollButtons();
  void onButtonState(VLButton* b);
  void listenFrames(bool on);
  void onFrame();
  void scrollHome();

  std::shared_ptr<VLScroller> m_scroller;
  std::weak_ptr<VLButton> m_scrUpBtn, m_scrDownBtn;
  VLButton* m_curScrollBtn = nullptr;
  bool m_frames = false;
  bool m_ownerListened = false;
};

}  // namespace vela
