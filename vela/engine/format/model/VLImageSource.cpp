/*
 * Forwards image requests to one loader function shared by the whole program; setting another
 * replaces it for later requests, and an empty one uninstalls it.
 */
#include "vela/engine/format/model/VLImageSource.h"

namespace vela {

namespace {
VLImageSource::Loader& installed() {
  static VLImageSource::Loader loader;
  return loader;
}
}  // namespace

void VLImageSource::setLoader(Loader loader) { installed() = std::move(loader); }

std::unique_ptr<VLImageSource::Request> VLImageSource::load(const std::string& url, Done done) {
  if (installed()) return installed()(url, std::move(done));
  if (done) done(nullptr);
  return nullptr;
}

}  // namespace vela
