#pragma once
// VLTimer: the activity clock's settings. USE_MILI_SECOND: the clock shows hundredths.
namespace vela {

class VLTimer {
public:
  static inline bool USE_MILI_SECOND = false;
};

}  // namespace vela
