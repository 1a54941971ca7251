#pragma once
// VLPlayerConfig: the engine's player settings. Media elements and the animation-clip
// component make theirs of this kind; it answers the player's questions about packaged media
// from the open content package.
#include <cstdint>
#include <string>
#include <vector>

#include "vela/widgets/mplayer/base/PlayerConfig.h"

namespace vela {

class VLPlayerConfig : public PlayerConfig {
public:
  bool isMobile() const override { return true; }
  // The entry's byte length; 0 when the package lacks the URL or none is open.
  double lengthOfZPK(const std::string& url) const override;
  // The whole entry; empty when the package lacks the URL or none is open.
  std::vector<std::uint8_t> loadZPK(const std::string& url) const override;
  // The entry's temporary file; none without such an entry.
  MediaTempFilePtr zpkTempFile(const std::string& url) const override;

protected:
  PlayerConfigPtr makeEmpty() const override { return std::make_shared<VLPlayerConfig>(); }
};

}  // namespace vela
