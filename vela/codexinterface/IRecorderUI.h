#pragma once
// IRecorderUI: what a recorder calls on the element that owns it. After recordActivated, one
// of recordCompleted, recordError or recordStoped ends each try.
namespace vela {

class IRecorderUI {
public:
  virtual ~IRecorderUI() = default;
  // The try ended with speech; the owner may now call resultProc and read the results.
  virtual void recordCompleted() = 0;
  // The try failed: an engine error while processing, or the time limit (code normally 0).
  virtual void recordError(int code) = 0;
  // The try ended without an evaluation (stop request, no speech before the time limit), or a
  // plain recording ended and can be read from pcmData.
  virtual void recordStoped() = 0;
  // Capture has begun.
  virtual void recordActivated() = 0;
};

}  // namespace vela
