#pragma once
// VLVideo: the element of "video". Beyond the media element base, it releases its player's
// local video stream (a packaged video playing from a temporary file) while the book turns
// away from its page, and reconnects it when the page is turned back to or played again.
#include "vela/engine/element/VLPlayElement.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLVideo final : public VLPooled<VLVideo, VLPlayElement> {
public:
  static constexpr const char* TAG = "video";
  VLVideo() : VLPooled(TAG, true) {}

  bool load() override;
  void playElement(bool byUser) override;
  // The stream was released for a page turn.
  bool isClear() const { return m_isClear; }

protected:
  void unload() override;

private:
  bool onCurrentSlot() const;
  void flipRunning();
  void flipEnded();

  bool m_isClear = false;
  rt::Connections m_flipConns;
};

}  // namespace vela
