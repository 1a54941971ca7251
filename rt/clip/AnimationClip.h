#pragma once
// AnimationClip: a Lottie animation drawn into the display tree, with timeline control.
// Frames are numbered 1..totalFrames(); the file's markers are the frame labels; every named
// layer is a ClipPart child (getChildByName) that can be shown, hidden, faded, moved and take
// pointer input. The clip plays on the runtime's frame pulse at its own frame rate and loops at the
// end, like a timeline. Clips are data only: nothing in a file is run, and files outside it
// (external images) are never opened.
//
// Events: Event::COMPLETE when loaded, ErrorEvent::IO_ERROR (text, id) when the data cannot
// be had or is not a clip.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/display/DisplayObject.h"

namespace rlottie { class Animation; }

namespace rt {

class ClipPart;

class AnimationClip : public DisplayObjectContainer {
public:
  static constexpr int ERROR_STREAM = 2032;
  static constexpr int ERROR_FORMAT = 2124;

  struct FrameLabel {
    std::string name;
    int frame;  // 1-based
  };

  AnimationClip();
  ~AnimationClip() override;

  // Loads from a URL (file:// or local path, http(s) through the network service).
  void load(const std::string& url);
  // Loads the bytes of a Lottie JSON file (packaged content).
  void loadBytes(const std::string& json);
  bool isLoaded() const { return m_loaded; }

  // Authored size (NaN until loaded), frames and rate.
  double widthOrg() const;
  double heightOrg() const;
  int totalFrames() const { return m_totalFrames; }
  double frameRate() const { return m_frameRate; }

  int currentFrame() const { return m_frame; }
  // The label of the last marker at or before the current frame ("" when none).
  std::string currentLabel() const;
  const std::vector<FrameLabel>& currentLabels() const { return m_labels; }
  int frameOfLabel(const std::string& label) const;  // 0 when unknown
  bool isPlaying() const { return m_playing; }

  void play();
  void stop();
  void gotoAndPlay(int frame);
  void gotoAndStop(int frame);
  // By label; an unknown label changes nothing and returns false.
  bool gotoAndPlay(const std::string& label);
  bool gotoAndStop(const std::string& label);
  void nextFrame();
  void prevFrame();

  // Makes what drawing the clip in its present state needs (the renderer's animation of that
  // state) ahead of its first drawing; true when an animation was made (false when the clip
  // had it or took it from another clip of its file).
  bool prepare();
  // prepare() for the loaded clips in root's subtree (root included), one clip for each unit
  // of budget; true when none is left to make and none is still loading.
  static bool prepareWithin(DisplayObject& root, int& budget);
  // The renderer's animations made in this process (each state drawn for the first time, by
  // any clip of its file, makes one).
  static std::uint64_t animationsBuilt();
  // Lets go of the animations kept for clips to come (those clips draw with stay theirs).
  static void forgetBuilt();

  // Called at the end of each frame the clip plays (after the frame has advanced).
  void setFrameEndCallback(std::function<void()> fn) { m_frameEnd = std::move(fn); }

  // Named parts (layer names) and their display objects.
  std::vector<std::string> partNames() const;
  std::shared_ptr<ClipPart> part(const std::string& name) const;

  // Drawing and hit testing.
  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;
  // A part of this clip that stands where it was authored draws within the clip's frame.
  bool boundsHoldChild(const DisplayObject& child) const override;
  // Bounds and pixel hit of one part in the current frame (clip space; a moved part counts
  // where it was moved to).
  Rectangle partBounds(const std::string& name) const;
  bool partHit(const std::string& name, const Point& local) const;

private:
  friend class ClipPart;
  // The same in the part's own space (as authored, before the part's move).
  Rectangle partLocalBounds(const std::string& name) const;
  bool partLocalHit(const std::string& name, const Point& local) const;

  struct Model;
  struct Raster {
    int frame = -1;
    int width = 0, height = 0;
    std::string key;
    std::vector<std::uint32_t> pixels;
    // The box of the opaque pixels, found once per drawing (-1: not yet looked for; an empty
    // box when nothing is drawn).
    int minX = -1, minY = 0, maxX = -1, maxY = -1;
    bool boxFound = false;
  };

  static constexpr int kHitMax = 2048;
  // Clips beyond these are refused as not being clips: a frame rate that would play thousands
  // of frames a pulse, a timeline of more than a million frames (over nine hours at 30 frames
  // a second; no authored movie is that long).
  static constexpr double kMaxFrameRate = 1000;
  static constexpr int kMaxFrames = 1000000;
  // A file beyond this many bytes is refused unread; a clip with more layers than this is
  // refused (each named layer becomes a part of the display tree).
  static constexpr std::size_t kMaxBytes = 32u << 20;
  static constexpr std::size_t kMaxLayers = 10000;
  double hitScale() const;
  int hitSize(int authored) const;
  bool parse(const std::string& json, std::string& error);
  void fail(const std::string& text, int id);
  void finishLoad(const std::string& json);
  void setFrame(int frame);
  void setPlaying(bool on);
  void onPulse();
  std::string stateKey() const;
  // What the animation drawn for `isolate` ("" = the whole clip) depends on.
  std::string variantKey(const std::string& isolate) const;
  // The name of a variant among the animations clips of every file share.
  std::string sharedKey(const std::string& isolate, const std::string& variant) const;
  bool prepared() const;
  // The animation to draw `isolate` with in the present state; `made` is set when it was
  // made anew (not kept by this clip or another of its file).
  rlottie::Animation* animation(const std::string& isolate, bool* made = nullptr) const;
  Raster& raster(int width, int height, const std::string& isolate) const;

  std::unique_ptr<Model> m_model;
  bool m_loaded = false;
  int m_width = 0, m_height = 0;
  int m_totalFrames = 0;
  double m_frameRate = 0;
  int m_frame = 1;
  bool m_playing = false;
  double m_pulseCarry = 0;
  std::vector<FrameLabel> m_labels;
  std::vector<std::shared_ptr<ClipPart>> m_parts;
  std::function<void()> m_frameEnd;
  Connection m_hook;
  std::uint64_t m_transfer = 0;
  std::uint64_t m_generation = 0;

  bool m_pending = false;  // a load asked for has not ended
  // The animations drawn with, by isolated part ("" = the whole clip), with the state they were
  // made for (clips of one file share them).
  mutable std::map<std::string, std::pair<std::string, std::shared_ptr<rlottie::Animation>>> m_anims;
  mutable std::map<std::string, Raster> m_rasters;
  // The state key as of a tree version of this clip (its parts' moves, alpha and visibility
  // change that version).
  mutable std::string m_key;
  mutable std::uint64_t m_keyVersion = 0;
  mutable bool m_keyKnown = false;
};

}  // namespace rt
