/*
 * Chains the permission check, the picture request and the decoding, each step starting from the
 * previous one's callback. The listeners on the shared ImportCameraData are held for the running
 * acquisition and dropped when it reports. loaded() then works synchronously from the encoded
 * bytes to the upright bitmap.
 */
#include "app/camera/ImportCameraDataManager.h"

#include "app/camera/ImportCameraData.h"
#include "app/camera/Utils.h"
#include "app/permission/PermissionCheckManager.h"
#include "rt/core/Trace.h"
#include "rt/display/Bitmap.h"
#include "rt/image/ImageCodec.h"

namespace app {

ImportCameraDataManager& ImportCameraDataManager::getInstance() {
  static std::shared_ptr<ImportCameraDataManager> one(new ImportCameraDataManager());
  return *one;
}

void ImportCameraDataManager::report(const char* type) {
  rt::Event e(type);
  dispatchEvent(e);
}

void ImportCameraDataManager::startGetImage(const std::string& mode, const vela::Json& params) {
  // Stored even when the mode is then turned away; that return comes before the clear below, so a
  // running acquisition keeps its listeners.
  _mode = mode;
  _params = params;
  const char* type = nullptr;
  if (mode == MODE_ROLL) type = PermissionCheckManager::TYPE_CAMERAROLL;
  else if (mode == MODE_UI) type = PermissionCheckManager::TYPE_CAMERAUI;
  else return;
  m_conns.clear();
  // Captured by value, so a late answer acts on the mode it was asked for, whatever _mode holds by
  // then.
  const bool roll = mode == MODE_ROLL;
  PermissionCheckManager::instance().checkPermission(
      type,
      [this, roll] {
        ImportCameraData& icd = ImportCameraData::instance();
        auto ended = [this](rt::Event&) {
          m_conns.clear();
          report(EV_GET_ERROR);
        };
        // A cancel is reported as an error too. Listening comes before the start because an
        // unsupported source reports before that call returns.
        m_conns.add(icd.addEventListener(ImportCameraData::IMAGE_LOAD_CANCEL, ended));
        m_conns.add(icd.addEventListener(ImportCameraData::IMAGE_LOAD_ERROR, ended));
        m_conns.add(icd.addEventListener(ImportCameraData::IMAGE_LOAD_COMPLETE, [this](rt::Event&) {
          m_conns.clear();
          loaded();
        }));
        if (roll) icd.startLoadingFile();
        else icd.startTakePicture();
      },
      [this] { report(EV_NEED_PERMISSION); });
}

void ImportCameraDataManager::loaded() {
  ImportCameraData& icd = ImportCameraData::instance();
  const std::string bytes = icd.dataSource();
  // Decoding does not apply the orientation, so the angle is taken from the encoded bytes.
  const int angle = Utils::getOrientation(bytes);
  // Decoding keeps to the runtime's limits (8192 pixels a side at most): a large camera JPEG
  // is decoded scaled down to fit; a picture beyond that, or one that does not decode, ends
  // on the error path.
  rt::ImageLimits limits = rt::ImageCodec::limits();
  limits.scaleJpegToFit = true;
  rt::DecodedImage img = rt::ImageCodec::decode(bytes, limits);
  if (!img.ok()) {
    rt::trace("ImportCameraDataManager: the picture cannot be decoded: ", img.error.text);
    return report(EV_GET_ERROR);
  }
  _bmpdata = upright(img.bitmap, angle);
  if (!_bmpdata) return report(EV_GET_ERROR);
  report(EV_GET_COMPLETE);
}

rt::BitmapDataPtr ImportCameraDataManager::upright(const rt::BitmapDataPtr& decoded, int angle) {
  if (!decoded || decoded->width() < 1 || decoded->height() < 1) return nullptr;
  if (angle > 0 && angle < 360) return Utils::getRotatedBitmapData(decoded, angle);
  // An upright picture (angle 0) is drawn over opaque white, so see-through pixels of a PNG come
  // out blended with white.
  auto out = std::make_shared<rt::BitmapData>(decoded->width(), decoded->height(), false, 0xFFFFFFFF);
  rt::Bitmap view(decoded);
  out->draw(view);
  return out;
}

}  // namespace app
