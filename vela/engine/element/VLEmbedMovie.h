#pragma once
// VLEmbedMovie ("embed"): an animation-clip file shown in the content box, silent, with
// autoplay (default on), endless loop (default; "loop" "false" plays once) and frame-based play
// and stop for actions. The clip is scaled to fill the content box and always clipped by it.
// The clip is deaf to the pointer: taps over it go to the element. A file that is no clip (or
// fails to load) leaves the element empty and counted as loaded, so that the page never waits
// for it.
// Every state change is dispatched from the element as "mprStateChange" with the new state.
#include <cstdint>
#include <memory>
#include <string>

#include "rt/display/Shape.h"
#include "vela/engine/component/VLMovieComponent.h"
#include "vela/engine/element/base/VLLoadElement.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLEmbedMovie final : public VLPooled<VLEmbedMovie, VLLoadElement> {
public:
  static constexpr const char* TAG = "embed";
  using VLPooled::VLPooled;
  VLEmbedMovie();
  ~VLEmbedMovie() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void initElement() override;
  void playElement(bool flag) override;
  void pauseElement() override;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::EmbedMovie; }
  IEtcElement::Kind etcKind() const override { return IEtcElement::Kind::EmbedMovie; }

  VLPlayerConfig& config() { return m_comp->config(); }
  VLMovieComponent& component() { return *m_comp; }
  // Frame control; without a clip nothing happens. A start or frame below 1 is the current
  // frame; an end of -1 or 0 is the last frame.
  void playFrom(int start = -1, int end = -1, int loop = 1);
  void stopAt(int frame = -1);
  // Frame 1, "ready".
  void stop();
  // The current frame number (not a time); -1 without a clip.
  int currentTime() const;
  const std::string& state() const { return m_state; }
  bool isPlaying() const { return m_isPlaying; }

  PlayStopState rangeState() const override { return {static_cast<double>(currentTime()), m_state}; }
  void playRange(double start, double end, int loop) override;
  void stopRange(double at) override;

protected:
  void loadByURL(const std::string& url) override;
  void unloadContent() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  void onLoaded();
  void onFailed();
  // Counts the content loaded without a clip.
  void completeEmpty();
  void setState(const std::string& s);
  rt::Shape* contentClip();

  VLMovieComponentPtr m_comp;
  std::shared_ptr<rt::Shape> m_clipMask;
  // Takes the taps over the shown movie for the element.
  std::shared_ptr<rt::Shape> m_hitBox;
  std::string m_state = "uninitialized";
  bool m_autoPlay = true;
  bool m_isPlaying = true;
};

}  // namespace vela
