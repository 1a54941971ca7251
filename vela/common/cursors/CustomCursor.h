#pragma once
// CustomCursor: the engine's cursor service. Shows system cursors or named bitmap cursors it
// registers with the device, turns the size cursor to any angle, tints the pen and fill
// cursors, can freeze one cursor against ordinary requests, and carries a tooltip label and a
// bitmap that follow the pointer on the stage.
//
// Only where the device has mouse cursors: elsewhere (phones) init returns at once, the
// service stays absent and every other call does nothing.
#include <memory>
#include <string>

#include "rt/core/Event.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/text/TextField.h"

namespace rt { class Device; }

namespace vela {

class CustomCursor {
public:
  static constexpr int ARROW = 100;
  static constexpr int PREV = 100;
  static constexpr int HAND = 101;
  static constexpr int WAIT = 102;
  static constexpr int POSTIT = 103;
  static constexpr int PEN = 104;
  static constexpr int ERASER = 105;
  static constexpr int FILL = 106;
  static constexpr int TEXTCAPTURE = 107;
  static constexpr int IMGCAPTURE = 108;
  static constexpr int BUTTON = 109;
  static constexpr int IMGADD = 110;
  static constexpr int BLINDERADD = 111;
  static constexpr int ZOOMIN = 201;
  static constexpr int ZOOMOUT = 202;
  static constexpr int ZOOMEND = 203;
  static constexpr int SIZE = 300;
  static constexpr int SIZE_EW = 301;
  static constexpr int SIZE_NS = 302;
  static constexpr int SIZE_WNES = 303;
  static constexpr int SIZE_WSEN = 304;
  static constexpr int MOVE = 305;
  static constexpr int ROTATE = 306;
  static constexpr int AUTO = 401;
  static constexpr int IBEAM_VV = 402;
  static constexpr int IBEAM_HH = 403;

  // A tip that leaves the tooltip as it is.
  static constexpr const char* PREVTIP = "!prevtip!";

  // The font family of the tooltip label made by init; the engine sets it from its default
  // text format before it starts the service.
  static inline std::string tipFont = "Roboto";

  // Starts the service (once; later calls reset tint, freeze, tip and tooltip). Without a
  // stage at the first call it fails with "CustomCursor init error stg==null" (traced,
  // false returned) and sets nothing up. transColor and guideView are kept, to no effect.
  static bool init(const std::shared_ptr<rt::Stage>& stage, int transColor = -1, bool guideView = false,
                   bool toolTipView = true);
  // Shows cursor cur with tooltip tip ("" removes it, PREVTIP keeps it), past a freeze when
  // bForce, size cursors turned by angle degrees, and bmp following the pointer at (bmpX, bmpY).
  static void setCursor(int cur, bool guidView = true, const std::string& tip = "", bool bForce = false,
                        double angle = 0, const std::shared_ptr<rt::DisplayObject>& bmp = nullptr, int bmpX = 0,
                        int bmpY = 0);
  // The cursor of a position of a 3 x 3 grid numbered 1..9 from the left-top (10: rotation).
  static void setCursorByPos(int position, bool force = false, double angle = 0);
  static void bNotChg(bool on);
  static bool bNotChg() { return m_bNotChg; }
  // "#rrggbb" (shorter texts padded with leading zeros) tints the pen and fill cursors.
  static void setColor(const std::string& text);
  static void hide();
  static void show();
  static void setPosition(double, double) {}
  static void setGuideView(bool) {}

  // The stage listeners of the follow bitmap and the tooltip.
  static void stgBMPMouseMove(rt::Event& e);
  static void stgTipMouseMove(rt::Event& e);

  // --- state, for the engine's own checks
  static bool present() { return m_cursor != nullptr; }
  static int current();
  static const std::string& tip();
  static int penColorR() { return m_penColor_r; }
  static int penColorG() { return m_penColor_g; }
  static int penColorB() { return m_penColor_b; }
  static std::shared_ptr<rt::TextField> label() { return m_label; }
  static std::shared_ptr<rt::DisplayObject> followBitmap() { return m_bmp; }
  // The registered name of a bitmap cursor id ("customcursor_" + id).
  static std::string cursorName(int id);
  // The pen and fill tint: each colour channel v becomes 2v + c - 510 (clamped), alpha kept.
  static rt::BitmapDataPtr tintPicture(const rt::BitmapData& source, int r, int g, int b);
  // Forgets the service and everything it holds (the runtime is going away).
  static void reset();

  CustomCursor(const CustomCursor&) = delete;
  CustomCursor& operator=(const CustomCursor&) = delete;
  ~CustomCursor();

private:
  CustomCursor();
  static rt::Device* device();
  static void registerBitmap(const std::string& name, const rt::BitmapData& source, rt::Point hotSpot);
  static std::string sizeCursor(int angle);
  static std::string tintedCursor(int id);
  static void stopBmpListener();
  static void stopTipListener();
  static void takeOff(const std::shared_ptr<rt::DisplayObject>& o);
  static void setTip(const std::string& tip);

  // the instance
  int m_current = AUTO;
  bool m_guidView = true;
  std::string m_tip;
  std::string m_shown;  // the device cursor name last shown (restored by show())

  static inline std::unique_ptr<CustomCursor> m_cursor;
  static inline rt::BitmapDataPtr m_sizeBmpdata, m_penBmpdata, m_fillBmpdata;
  static inline bool m_bNotChg = false;
  static inline int m_notChgCursor = AUTO;
  static inline bool m_bToolTipView = true;
  static inline int m_transColor = -1;
  static inline bool m_guideView = false;
  static inline int m_penColor_r = -1, m_penColor_g = -1, m_penColor_b = -1;
  static inline std::shared_ptr<rt::DisplayObject> m_bmp;
  static inline int m_bmpX = 0, m_bmpY = 0;
  static inline std::shared_ptr<rt::TextField> m_label;
  static inline std::weak_ptr<rt::Stage> m_stage;
  static inline bool m_bmpListening = false, m_tipListening = false;
};

}  // namespace vela
