#pragma once
// IRecorderExt: a recorder that also hands out the results of the last processed try as a
// record with "result" (the learner) and "result_ref" (the reference).
#include "vela/codexinterface/IRecorder.h"

namespace vela {

class IRecorderExt : public IRecorder {
public:
  // Null when no result is held.
  virtual Json getResultObject() const = 0;
};

}  // namespace vela
