/*
 * Passes the player's questions about packaged media straight to VLZPKManager's static functions;
 * when load gives no value, loadZPK answers with an empty vector instead.
 */
#include "vela/engine/player/VLPlayerConfig.h"

#include "vela/engine/loader/VLZPKManager.h"

namespace vela {

double VLPlayerConfig::lengthOfZPK(const std::string& url) const {
  return static_cast<double>(VLZPKManager::length(url));
}

std::vector<std::uint8_t> VLPlayerConfig::loadZPK(const std::string& url) const {
  return VLZPKManager::load(url).value_or(std::vector<std::uint8_t>{});
}

MediaTempFilePtr VLPlayerConfig::zpkTempFile(const std::string& url) const { return VLZPKManager::tempFile(url); }

}  // namespace vela
