#pragma once
// IRecorderOwner: an element that claims the shared recorder and uploads its recordings. It
// hears the recorder's callbacks while it owns the recorder, and the outcome of each upload it
// asked for. `ownerUse` names one use of a pooled element: it changes whenever the element
// goes back to its pool, so that a late outcome is not handed to the element's next use.
#include <cstdint>

#include "vela/codexinterface/IRecorderUI.h"

namespace vela {

class IRecorderOwner : public IRecorderUI {
public:
  // Fraction of the recording's bytes sent, 0 to 1.
  virtual void uploadProgress(double fraction) = 0;
  virtual void uploadComplete() = 0;
  virtual void uploadError() = 0;
  virtual std::uint64_t ownerUse() const = 0;
  // The try has ended and the recorder works on it before recordCompleted (the pitch recorder's
  // analysis runs over several frames); the element may show that it is waiting.
  virtual void recordCompleting() {}
};

}  // namespace vela
