#pragma once
// UIComponent: the base of the shell's small component framework. A sprite with a size
// (explicit, a percent of what its parent's layout offers, or measured from its content),
// styles that its descendants inherit, a one-time creation of its children and a layout pass
// (updateDisplayList) with its size. Layout runs when the owner calls validateNow().
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "rt/display/BitmapData.h"
#include "rt/display/Shape.h"

namespace app {

class MultiDPIBitmapSource;
class Skin;

// Makes the skin of a skinnable component (the "skinClass" style).
struct SkinFactory {
  std::string name;
  std::function<std::shared_ptr<Skin>()> make;
};

using StyleValue =
    std::variant<std::monostate, double, std::string, rt::BitmapDataPtr, std::shared_ptr<MultiDPIBitmapSource>, SkinFactory>;

class UIComponent : public rt::Sprite {
public:
  // --- size
  void setExplicitWidth(double w);
  void setExplicitHeight(double h);
  void clearExplicitWidth() { m_explicitW.reset(); }
  void clearExplicitHeight() { m_explicitH.reset(); }
  std::optional<double> explicitWidth() const { return m_explicitW; }
  std::optional<double> explicitHeight() const { return m_explicitH; }
  // Percent of the width or height the parent's layout offers (not scaled by any device rule).
  void setPercentWidth(double p) { m_percentW = p; }
  void setPercentHeight(double p) { m_percentH = p; }
  std::optional<double> percentWidth() const { return m_percentW; }
  std::optional<double> percentHeight() const { return m_percentH; }
  // What the content needs (creates the children first).
  double measuredWidth();
  double measuredHeight();
  // Explicit size, else measured.
  double preferredWidth();
  double preferredHeight();
  // The size a parent's layout gives (clears when the explicit size is set).
  void setLayoutSize(double w, double h);
  // The size of the component: given by a layout, else explicit, else measured.
  double componentWidth();
  double componentHeight();
  bool includeInLayout() const { return m_includeInLayout; }
  void setIncludeInLayout(bool v) { m_includeInLayout = v; }

  // --- styles
  // Own value, else an ancestor's for inheriting styles, else the default.
  StyleValue getStyle(const std::string& name) const;
  virtual void setStyle(const std::string& name, const StyleValue& value);
  void clearStyle(const std::string& name) { m_styles.erase(name); }
  double getStyleNumber(const std::string& name, double fallback) const;
  std::string getStyleString(const std::string& name, const std::string& fallback = {}) const;
  static bool inheritingStyle(const std::string& name);
  // Application-wide defaults ("fontFamily", "fontSize", "color").
  static void setDefaultStyle(const std::string& name, const StyleValue& value);
  static void resetDefaultStyles();

  // --- lifecycle
  // Creates the children once (createChildren, then childrenCreated).
  void initialize();
  bool initialized() const { return m_initialized; }
  // Lays out this component and its descendants with the component's size.
  void validateNow();

protected:
  virtual void createChildren() {}
  virtual void childrenCreated() {}
  virtual void measure(double& w, double& h);
  virtual void updateDisplayList(double w, double h);

private:
  std::optional<double> m_explicitW, m_explicitH, m_percentW, m_percentH, m_layoutW, m_layoutH;
  bool m_includeInLayout = true;
  bool m_initialized = false;
  std::map<std::string, StyleValue> m_styles;
};

using UIComponentPtr = std::shared_ptr<UIComponent>;

}  // namespace app
