#pragma once
// Video: the display object that shows a video stream's current frame, scaled to its box
// (width x height in its own space). Without a frame it shows nothing.
#include "rt/display/DisplayObject.h"
#include "rt/video/VideoFrame.h"

namespace rt {

class Video : public DisplayObject {
public:
  explicit Video(double width = 320, double height = 240);
  void setBox(double width, double height);
  double boxWidth() const { return m_w; }
  double boxHeight() const { return m_h; }

  // Loop thread: the frame shown (null: none).
  void setFrame(VideoFramePtr frame);
  const VideoFramePtr& frame() const { return m_frame; }
  // Width and height of the frame shown; 0 without one.
  int videoWidth() const { return m_frame ? m_frame->width : 0; }
  int videoHeight() const { return m_frame ? m_frame->height : 0; }

  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;
  bool interactive() const override { return false; }

private:
  double m_w, m_h;
  VideoFramePtr m_frame;
};

}  // namespace rt
