#pragma once
// VLTalkBox: the dialogue element's settings. NEXT_AUTO: the next line follows on its own.
namespace vela {

class VLTalkBox {
public:
  static inline bool NEXT_AUTO = false;
};

}  // namespace vela
