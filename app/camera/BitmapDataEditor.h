#pragma once
// BitmapDataEditor: the screen on which the user turns and crops a new profile photo. The
// picture is shown fitted to the picture area; four icon buttons (complete, cancel, rotate,
// crop) lie below it. In crop mode a crop box with four corner handles lies over the picture
// and dims the rest; complete then applies the crop and cancel drops it, the editor staying
// open. In viewing mode complete and cancel put the stage settings back (aspect ratio,
// auto-orientation, input mode: the editor holds portrait and gestures while on the stage) and
// raise the runtime's complete or cancel event.
//
// A picture handed over is shown once the stage is in portrait, 500 ms after the check that
// finds it so; the check repeats every 200 ms, and a stage that never turns is waited for
// HANDOVER_CHECKS times at most.
#include <array>
#include <memory>
#include <string>

#include "app/camera/SizeCtrlPoint.h"
#include "app/components/Button.h"
#include "app/components/Group.h"
#include "rt/core/Connection.h"
#include "rt/core/Runtime.h"
#include "rt/device/Device.h"
#include "rt/display/Bitmap.h"
#include "rt/display/BitmapData.h"

namespace app {

class BitmapDataEditor : public Group {
public:
  static constexpr int T_NONE = 0;
  static constexpr int T_CROP = 1;
  static constexpr int CTRL_POINT_SIZE = 30;
  static constexpr double CHECK_MS = 200;     // the portrait check's repeat
  static constexpr double SHOW_DELAY_MS = 500;
  static constexpr int HANDOVER_CHECKS = 15;  // 3 s of checks, then the picture is shown anyway
  static constexpr double BUTTON_SIZE = 72;
  static constexpr double BAR_HEIGHT = 120;   // the button bar under the picture area

  BitmapDataEditor();
  ~BitmapDataEditor() override;

  // Hands a picture over; initCropMode opens the crop box by itself once it is shown.
  void setBitmapData(rt::BitmapDataPtr bmp, bool initCropMode = false);
  const rt::BitmapDataPtr& bmpD() const { return _bmpD; }
  // The editor's size in its own units: the picture area is all of it above the button bar.
  void setEditorSize(double width, double height);

  void onClickComplete();
  void onClickCancel();
  void onClickRotate();
  void onClickCropping();
  // The device's back key: leaves crop mode (the crop dropped), puts the stage settings back
  // and raises cancel, so that one press closes the editor.
  void backKey();

  // --- what is shown (tests)
  int state() const { return _currentT; }
  const rt::Rectangle& pictureArea() const { return m_area; }
  rt::Rectangle pictureBox() const;
  rt::Rectangle cropBox() const;
  bool cropOverlayShown() const;
  bool pictureShown() const;
  const std::array<SizeCtrlPointPtr, 4>& handles() const { return m_handles; }  // tl, tr, bl, br
  const ButtonPtr& button(int i) const { return m_buttons[static_cast<std::size_t>(i)]; }  // complete, cancel, rotate, crop

private:
  enum Corner { TL = 0, TR = 1, BL = 2, BR = 3 };
  void checkHandover(rt::BitmapDataPtr bmp, int checks);
  void setBmpD(rt::BitmapDataPtr bmp);
  void setCtrlLayout();
  void drawingCtrlMask();
  void doCropping();
  void enterCropMode();
  void leaveCropMode();
  void putStageBack();
  void addedToStage();
  void layoutButtons();
  void startDrag(int what, double stageX, double stageY);  // 4: the crop box, else a corner
  void dragTo(double stageX, double stageY);
  void endDrag();
  void raise(const char* type);
  // Runs fn on the framework's next update, or after ms, unless the editor is gone by then.
  void later(double ms, std::function<void()> fn);
  void cancelTimers();
  static rt::Device* device();

public:
  std::shared_ptr<rt::Sprite> g_bg, g_cropCtrlBox, g_ctrl, g_ctrl_mask;
  std::shared_ptr<rt::Bitmap> img_base;
  SizeCtrlPointPtr p_bl, p_br, p_tl, p_tr;

private:
  int _currentT = T_NONE;
  rt::AspectRatio m_savedAspectRatio = rt::AspectRatio::Any;
  bool m_savedAutoOrients = false;
  rt::MultitouchInputMode m_savedInputMode = rt::MultitouchInputMode::None;
  bool _initCropMode = false;
  bool _appliedInitCropMode = false;
  rt::BitmapDataPtr _bmpD;
  int _ctrlPointSize = CTRL_POINT_SIZE;
  SizeCtrlPointPtr _currentSizeCtrlPoint;

  rt::Rectangle m_area;                    // the picture area
  rt::Rectangle m_box;                     // the picture box
  rt::Rectangle m_crop;                    // the crop box
  std::array<SizeCtrlPointPtr, 4> m_handles;
  std::array<ButtonPtr, 4> m_buttons;
  std::array<rt::BitmapDataPtr, 4> m_icons;
  int m_dragging = -1;                     // 4: the crop box; 0-3: a corner; -1: none
  rt::Point m_grab;                        // the pointer's offset from what it drags
  std::vector<rt::Runtime::TaskId> m_tasks;
  rt::Connections m_stageConns;            // pointer moves and releases during a drag

protected:
  rt::Connections m_conns;
};

using BitmapDataEditorPtr = std::shared_ptr<BitmapDataEditor>;

}  // namespace app
