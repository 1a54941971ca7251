#pragma once
// The pen: forwards stroke, fill and path calls to a graphics target and adds the shapes
// that decoration needs. Pens are lent with getInstance and given back with returnInstance.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/display/Graphics.h"

namespace rt {
class DisplayObject;
class Shape;
}  // namespace rt

namespace vela {

class CustomGraphics {
public:
  static constexpr const char* SOLID = "solid";
  static constexpr const char* DASHED = "dashed";
  static constexpr const char* DOTTED = "dotted";
  static constexpr const char* DOUBLE = "double";
  static constexpr const char* NONE = "none";
  static constexpr double CONER_C = 0.707107;
  static constexpr double CONER_OFF = 0.6;

  CustomGraphics() = default;
  virtual ~CustomGraphics() = default;
  CustomGraphics(const CustomGraphics&) = delete;
  CustomGraphics& operator=(const CustomGraphics&) = delete;

  // A pen bound to target: the shared pen of the style when free, else a new one.
  static std::shared_ptr<CustomGraphics> getInstance(const std::string& style, rt::Graphics* target,
                                                     double dash = 5, double gap = 5);
  static void returnInstance(const std::shared_ptr<CustomGraphics>& pen);

  // A curved arrow from `from` to `to`, bowed `size` to the left of the direction of travel,
  // with a filled head at `to`; drawn straight on the target.
  static void drawArrowCurveByPt(rt::Graphics* target, const rt::Point& from, const rt::Point& to, double size,
                                 std::uint32_t lineColor, std::uint32_t fillColor);
  // The curved arrow between the centres of two different objects on the stage, in the shape's
  // space; nothing when either object is off the stage or both are the same.
  static void drawArrowCurve(rt::Shape* shape, const rt::DisplayObject* fromObj, const rt::DisplayObject* toObj,
                             double size, std::uint32_t lineColor, std::uint32_t fillColor);

  virtual const std::string& style() const { return m_style; }
  virtual rt::Graphics* target() const { return m_target; }
  virtual void setTarget(rt::Graphics* t) { m_target = t; }
  virtual void refresh() {}

  // thickness absent: no stroke; caps and joints absent: the target's defaults.
  virtual void myLineStyle(std::optional<double> thickness, std::uint32_t color = 0, double alpha = 1,
                           bool pixelHinting = false, rt::LineScaleMode scaleMode = rt::LineScaleMode::Normal,
                           std::optional<rt::CapsStyle> caps = std::nullopt,
                           std::optional<rt::JointStyle> joints = std::nullopt, double miterLimit = 3);
  virtual void myBeginFill(std::uint32_t color, double alpha = 1);
  virtual void myBeginGradientFill(rt::GradientType type, std::vector<std::uint32_t> colors,
                                   std::vector<double> alphas, std::vector<double> ratios,
                                   const rt::Matrix& matrix = rt::Matrix(),
                                   rt::SpreadMethod spread = rt::SpreadMethod::Pad, double focalPointRatio = 0);
  virtual void myBeginBitmapFill(std::shared_ptr<rt::BitmapData> bitmap, const rt::Matrix& matrix = rt::Matrix(),
                                 bool repeat = true, bool smoothing = false);
  virtual void myEndFill();
  virtual void myMoveTo(double x, double y);
  virtual void myLineTo(double x, double y);
  virtual void myCurveTo(double cx, double cy, double x, double y);
  virtual void myCubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);

  virtual void drawRect(double x, double y, double w, double h);
  virtual void drawRoundRect(double x, double y, double w, double h, double r);
  virtual void drawSpeechBubbleRect(double x, double y, double w, double h, double px, double py, double r,
                                    double tailMin = 20, double tailRatio = 0.2);
  virtual void drawEllipse(double x, double y, double w, double h);
  virtual void drawSpeechBubbleEllipse(double x, double y, double w, double h, double px, double py);

protected:
  explicit CustomGraphics(std::string style) : m_style(std::move(style)) {}
  std::string m_style = SOLID;
  rt::Graphics* m_target = nullptr;

private:
  static std::shared_ptr<CustomGraphics> m_solid;
  static std::shared_ptr<CustomGraphics> m_dashed;
};

using CustomGraphicsPtr = std::shared_ptr<CustomGraphics>;

}  // namespace vela
