#pragma once
// ImportCameraDataManager: one acquisition of the profile photo. startGetImage checks the
// permission of the mode, has ImportCameraData pick or take the picture, reads its EXIF
// orientation, decodes it and turns it upright; it ends with exactly one of
// "need_permission", "get_error" or "get_complete" (bmpdata then holds the picture).
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/core/EventDispatcher.h"
#include "rt/display/BitmapData.h"
#include "vela/common/util/StrUtil.h"

namespace app {

class ImportCameraDataManager : public rt::EventDispatcher {
public:
  static constexpr const char* EV_NEED_PERMISSION = "need_permission";
  static constexpr const char* EV_GET_ERROR = "get_error";
  static constexpr const char* EV_GET_COMPLETE = "get_complete";
  static constexpr const char* MODE_UI = "ui";
  static constexpr const char* MODE_ROLL = "roll";

  static ImportCameraDataManager& getInstance();

  // A mode other than "roll" and "ui" starts nothing and reports nothing.
  void startGetImage(const std::string& mode = MODE_ROLL, const vela::Json& params = nullptr);

  const vela::Json& params() const { return _params; }
  const rt::BitmapDataPtr& bmpdata() const { return _bmpdata; }
  const std::string& mode() const { return _mode; }

  // The upright picture from a decoded one and the clockwise angle that stands it upright:
  // turned for 90, 180 and 270, else copied onto opaque white.
  static rt::BitmapDataPtr upright(const rt::BitmapDataPtr& decoded, int angle);

private:
  ImportCameraDataManager() = default;
  void report(const char* type);
  void loaded();

  std::string _mode;
  rt::BitmapDataPtr _bmpdata;
  vela::Json _params;
  rt::Connections m_conns;  // ImportCameraData's three reports
};

}  // namespace app
