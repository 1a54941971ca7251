#pragma once
// VLImageSource: how format objects (the background's image, the icon's picture) get a decoded
// picture for an absolute URL. The page engine installs its shared image loader here; without
// one every request ends at once without a picture.
#include <functional>
#include <memory>
#include <string>

#include "rt/display/BitmapData.h"

namespace vela {

class VLImageSource {
public:
  // Called once when the request ends: the picture, or none after a failed load.
  using Done = std::function<void(rt::BitmapDataPtr)>;
  // A request under way or done. Dropping it gives the loader's reference back and cancels
  // Done if it has not run yet.
  class Request {
  public:
    virtual ~Request() = default;
  };
  // May call done before it returns (a picture already in memory).
  using Loader = std::function<std::unique_ptr<Request>(const std::string& url, Done done)>;

  static void setLoader(Loader loader);
  static std::unique_ptr<Request> load(const std::string& url, Done done);
};

}  // namespace vela
