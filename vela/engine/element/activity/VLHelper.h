#pragma once
// VLHelper ("zeto:helper"): a character on a quiz page that reacts to the learner: it stands
// by, guides (listen, ready, speak), gives a verdict (excellent, good, try again) and shows a
// reading speed in words per minute. The character is one of the built-in characters
// (VLHelperComp, sharing the one live clip), or, for type 1000, a custom movie from "src"
// whose frames are cut into seven segments by the marks of "data-startTime".
#include <array>
#include <memory>
#include <string>

#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLHelperComp;
class VLHelperMovie;

class VLHelper final : public VLPooled<VLHelper, VLComponent> {
public:
  static constexpr const char* TAG = "zeto:helper";
  static constexpr int CHARACTER_MOVIE = 1000;
  static constexpr const char* STATE_STAND_BY = "stand by";
  static constexpr const char* STATE_WPM = "wpm";

  VLHelper();
  ~VLHelper() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  void initElement() override;
  void playElement(bool userStarted) override;
  void setComponentType(const std::string& type) override;
  std::string getDataSrc() const override { return m_url; }

  void setHelpState(const std::string& state);
  std::string getHelpState() const;
  void setWPM(double n);
  // The state text that the action system's "helper" action passes.
  void setEtcText(const std::string& text) override { setHelpState(text); }
  std::string etcText() const override { return getHelpState(); }

  // --- tests and hosts
  const std::array<int, 7>& starts() const { return m_starts; }
  int wpm() const { return m_wpm; }
  VLHelperComp* builtIn() const;
  VLHelperMovie* movie() const;

private:
  void chkStarts(const pugi::xml_node& node);
  void movieDone();

  std::string m_url;
  std::array<int, 7> m_starts{1, 2, 3, 4, 5, 6, 7};
  std::string m_helperState;
  bool m_hasState = false;
  int m_wpm = 0;
};

}  // namespace vela
