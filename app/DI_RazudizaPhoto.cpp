// The profile photo of DI_Razudiza: the "changephoto" command takes a picture from the photo
// library or the camera, opens it in the photo editor and uploads the edited picture as a
// 200 x 200 PNG; the page's refunc is called once the service has accepted it.
#include <algorithm>

#include "app/AppMessage.h"
#include "app/DI_Razudiza.h"
#include "app/camera/BitmapDataEditor.h"
#include "app/camera/FileUploader.h"
#include "app/camera/ImportCameraDataManager.h"
#include "app/mobile/AlertUtil.h"
#include "app/s/Common.h"
#include "app/view/WebViewUICom.h"
#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/display/Bitmap.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"

namespace app {
namespace {

// mode 0, "0" or "" picks from the photo library; any other value, or none, takes a picture.
bool libraryMode(const vela::Json& data) {
  const rt::Json* m = rt::jsonMember(data, "mode");
  if (!m) return false;
  if (m->is_number()) return m->get<double>() == 0;
  if (m->is_string()) {
    const std::string s = m->get<std::string>();
    return s.empty() || s == "0";
  }
  // Booleans, null, objects and arrays end here, so false means the camera although the number 0
  // means the library.
  return false;
}

}  // namespace

// The identifier becomes part of a file name in uploadPhoto, so path separators, dots and blanks
// must not pass. The explicit ranges keep the test independent of the locale.
bool DI_Razudiza::isPhotoIdx(const std::string& idx) {
  // 1 to 64 of A-Z a-z 0-9 _ -
  return !idx.empty() && idx.size() <= 64 && std::all_of(idx.begin(), idx.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// The layer exists only after the first photo and counts as shown while this object is its parent.
bool DI_Razudiza::photoEditorShown() const { return g_bmpEdt && g_bmpEdt->parent() == this; }

void DI_Razudiza::changePhoto(const vela::Json& data) {
  // The identifier names the uploaded file: anything but a short plain name is refused before
  // the picker opens, as an acquisition that failed.
  const std::string idx = textField(data, "idx");
  // A numeric idx such as 12 passes, because textField has turned it into "12".
  if (!data.is_object() || !isPhotoIdx(idx)) {
    rt::trace("changephoto: the idx \"", idx, "\" is no photo identifier; refused");
    log("changephoto: refused");
    return;
  }
  // The main view is hidden while the picture is taken. photoAcquired shows it again when there is
  // no picture; otherwise the editor's handlers do so when editing ends.
  setWebviewVisible(false);
  startGetImage(libraryMode(data) ? ImportCameraDataManager::MODE_ROLL : ImportCameraDataManager::MODE_UI, data);
}

void DI_Razudiza::startGetImage(const char* mode, const vela::Json& data) {
  ImportCameraDataManager& m = ImportCameraDataManager::getInstance();
  // Drops listeners left from an earlier start, so one answer is not handled twice.
  m_photoConns.clear();
  for (const char* type : {ImportCameraDataManager::EV_NEED_PERMISSION, ImportCameraDataManager::EV_GET_ERROR,
                           ImportCameraDataManager::EV_GET_COMPLETE}) {
    std::string t = type;
    // The three events share one handler, so each listener carries its own event type to tell them
    // apart.
    m_photoConns.add(m.addEventListener(type, [this, t](rt::Event&) { photoAcquired(t); }));
  }
  // One side is made a std::string so that the texts are compared, not the pointers.
  log(std::string("changephoto: ") + (mode == std::string(ImportCameraDataManager::MODE_ROLL) ? "photo library" : "camera"));
  // The listeners are in place before the start, so an answer given during this call is not
  // missed.
  m.startGetImage(mode, data);
}

void DI_Razudiza::photoAcquired(const std::string& type) {
  m_photoConns.clear();
  if (type == ImportCameraDataManager::EV_NEED_PERMISSION) {
    setWebviewVisible(true);
    const std::string msg = AppMessage::instance().getMsg("msg_need_file_permission");
    log("alert: " + msg);
    AlertUtil::_alert(msg);
  } else if (type == ImportCameraDataManager::EV_GET_ERROR) {
    log("changephoto: no picture");
    setWebviewVisible(true);
  } else {
    setBimapEditorVisible(true);
  }
}

void DI_Razudiza::setBimapEditorVisible(bool show) {
  if (!show) {
    if (photoEditorShown()) removeChild(g_bmpEdt.get());
    return;
  }
  // The editor and its layer are made once and reused. Their listeners therefore go into m_conns,
  // not into m_photoConns, which is emptied for each acquisition.
  if (!bmpEdt) {
    g_bmpEdt = rt::make<rt::Sprite>();
    bmpEdt = rt::make<BitmapDataEditor>();
    g_bmpEdt->addChild(bmpEdt);
    m_conns.add(bmpEdt->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) { bmpEdt_completeHandler(); }));
    m_conns.add(bmpEdt->addEventListener(rt::Event::CANCEL, [this](rt::Event&) { bmpEdt_cancelHandler(); }));
  }
  const rt::Rectangle units = Common::_getDeviceRect();
  // Set at each opening, so the editor follows a device rectangle that has changed since the last
  // photo.
  bmpEdt->setEditorSize(units.width, units.height);
  // Both web views must be off the stage, or they would cover the editor.
  if (popWebviewShown()) setPopWebviewVisible(false);
  setWebviewVisible(false);
  log("photo editor: open");
  bmpEdt->setBitmapData(ImportCameraDataManager::getInstance().bmpdata(), true);
  if (!photoEditorShown()) addChild(g_bmpEdt);
}

void DI_Razudiza::bmpEdt_completeHandler() {
  setBimapEditorVisible(false);
  setWebviewVisible(true);
  rt::URLRequest request(URL_IMG_UPLOAD);
  const vela::Json& params = ImportCameraDataManager::getInstance().params();
  // The editor knows nothing of the command, so the idx comes from the parameters held by the
  // acquisition manager. Without it uploadPhoto sends nothing.
  if (params.is_object()) request.variables.set("idx", textField(params, "idx"));
  uploadPhoto(bmpEdt->bmpD(), request);
}

void DI_Razudiza::bmpEdt_cancelHandler() {
  log("photo editor: cancelled");
  setBimapEditorVisible(false);
  setWebviewVisible(true);
}

void DI_Razudiza::uploadPhoto(const rt::BitmapDataPtr& bmp, const rt::URLRequest& request, int width, int height) {
  // The picture's width and height are divisors in the scaling below, so an empty picture must
  // stop here.
  if (!bmp || bmp->width() < 1 || bmp->height() < 1 || width < 1 || height < 1) return;
  const std::string idx = request.variables.get("idx");
  // Tested again here, where the value goes into a path, so the rule does not depend on the
  // caller.
  if (!isPhotoIdx(idx)) return;
  std::string png;
  {
    // Stretched to the upload's size, without smoothing, on opaque white.
    rt::BitmapData scaled(width, height, false, 0xFFFFFFFF);
    rt::Bitmap view(bmp, false);
    rt::Matrix m;
    // Each axis has its own factor, so the proportions are not kept: an 800 x 600 picture is
    // scaled by 0.25 across and about 0.33 down to fill 200 x 200.
    m.scale(double(width) / bmp->width(), double(height) / bmp->height());
    scaled.draw(view, m, nullptr, nullptr, false);
    png = rt::ImageCodec::encodePng(scaled);
  }
  if (png.empty()) return;
  // Each upload gets its own folder, so deleting the whole tree afterwards removes nothing else.
  auto dir = rt::FileSystem::createTempDirectory("photo");
  if (!dir) return;
  const std::string file = *dir + "/photo_" + idx + ".png";
  if (!rt::FileSystem::writeFile(file, png)) {
    rt::FileSystem::deleteTree(*dir);
    return;
  }
  FileUploader& up = FileUploader::instance();
  m_uploadConns.clear();
  m_uploadConns.add(up.addEventListener(rt::Event::COMPLETE, [this](rt::Event&) { uploadEnded(true); }));
  m_uploadConns.add(up.addEventListener(rt::ErrorEvent::IO_ERROR, [this](rt::Event&) { uploadEnded(false); }));
  m_uploadConns.add(up.addEventListener(rt::ErrorEvent::SECURITY_ERROR, [this](rt::Event&) { uploadEnded(false); }));
  if (!up.upload(file, request, "Filedata")) {
    m_uploadConns.clear();
    rt::FileSystem::deleteTree(*dir);
    log("photo upload: refused, an upload is running");
    return;
  }
  // The file must stay on disk while it is being sent, so the folder is remembered for uploadEnded
  // to delete.
  m_photoDir = *dir;
  log("photo upload: " + up.url());
}

// Success is the service's 2xx answer; the temporary folder goes either way.
void DI_Razudiza::uploadEnded(bool ok) {
  m_uploadConns.clear();
  if (!m_photoDir.empty()) rt::FileSystem::deleteTree(m_photoDir);
  m_photoDir.clear();
  log(ok ? "photo upload: done" : "photo upload: failed");
  // On failure the page's function is not called; only the log tells of it.
  if (!ok) return;
  const std::string fn = textField(ImportCameraDataManager::getInstance().params(), "refunc");
  if (fn.empty()) return;
  // The answer goes to the main view because changephoto is registered there alone. The function
  // is called without arguments.
  std::string js = com_webview->callWebviewFunction(fn, {});
  if (!js.empty()) log("answer " + js);
}

}  // namespace app
