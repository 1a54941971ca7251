// The profile photo from the page's command to the service: picking or taking the picture,
// its orientation, the editor, the upload against the sample service and the page's call.
#include <gtest/gtest.h>

#include <string>

#include "app/camera/BitmapDataEditor.h"
#include "app/camera/FileUploader.h"
#include "app/camera/ImportCameraData.h"
#include "app/camera/ImportCameraDataManager.h"
#include "rt/image/ImageCodec.h"
#include "rt/photos/HeadlessPhotoSource.h"
#include "service/SampleService.h"
#include "tests/app/AppHarness.h"
#include "tests/app/camera/PhotoFixtures.h"

namespace parlo::test {
namespace {

using app::BitmapDataEditor;
using app::ImportCameraDataManager;
using parlo::service::SampleService;
using rt::PhotoMode;

// The CRC of a PNG chunk's type and data.
std::uint32_t pngCrc(const std::string& bytes) {
  // The register starts as all ones and is inverted at the end, as PNG asks. Leave out either step
  // and the patched header in the failure test would carry a wrong checksum.
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    // Bits go through lowest first. 0u - (c & 1u) is all ones when the low bit is set and zero
    // otherwise, so the polynomial is mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// Each test scripts the photo source, sends the page's command and moves the clock with
// toEditor(). It then calls the editor's button handlers directly, lets waitUpload() finish and
// reads the outcome through uploads() and called(). The clock is manual, so a skipped advance
// leaves the editor without its picture.
class PhotoFlow : public AppHarness {
protected:
  void SetUp() override {
    AppHarness::SetUp();
    photos = rt::HeadlessPhotoSource::install(rt());
    // Both permissions are granted here so that a command gets as far as the picker. The refused
    // case takes one of them back itself.
    for (auto t : {rt::PermissionType::PhotoLibrary, rt::PermissionType::CameraApp})
      permissions->setStatus(t, rt::PermissionStatus::Granted);
    dir = tempDir("pictures");
  }
  std::string picture(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    rt::FileSystem::writeFile(path, bytes);
    return path;
  }
  void command(const vela::Json& data) {
    app->doWebviewCommand(*app->mainWebView(), "changephoto", data);
    rt().advance(20);
  }
  // The picture reaches the editor: the portrait checks give up on a stage that stays in
  // landscape, then the picture shows after its delay.
  void toEditor() {
    // The wait is built from the editor's own constants, so it follows when they change. One check
    // and 100 ms are added as slack, which also covers the layout that opens crop mode.
    rt().advance(BitmapDataEditor::CHECK_MS * (BitmapDataEditor::HANDOVER_CHECKS + 1) +
                 BitmapDataEditor::SHOW_DELAY_MS + 100);
  }
  // Waits for the upload to end (the service answers on its own thread).
  void waitUpload() {
    // A fatal assertion in a helper leaves only the helper, so after a timeout the calling test
    // still runs on with its own checks.
    ASSERT_TRUE(rt().waitFor([&] { return !app::FileUploader::instance().isBusy(); })) << log;
    rt().advance(20);
  }
  // Returns a snapshot: call it after waitUpload(), since a request stored later does not appear
  // in a vector already taken.
  std::vector<parlo::service::StoredRequest> uploads() { return server->db().requests(SampleService::IMG_UPLOAD); }
  bool called(const std::string& js) {
    // Looks for the text anywhere in every script the main view has been given so far, so an
    // earlier call counts as well.
    for (const auto& e : mainView().evaluations())
      if (e.find(js) != std::string::npos) return true;
    return false;
  }
  std::shared_ptr<rt::HeadlessPhotoSource> photos;
  std::string dir;
};

TEST_F(PhotoFlow, LibraryPhotoTurnedEditedAndUploaded) {
  startToIndex();
  photos->setImage(PhotoMode::Library, picture("p.jpg", jpegWithOrientation(makeQuadrantJpeg(40, 30), 6)));
  // The mode comes as a string and idx as a number here, while other tests swap the types. Both
  // forms must work, and 57 has to come back as text in the query and in the file name.
  command({{"mode", "0"}, {"idx", 57}, {"refunc", "photoChanged"}});
  EXPECT_EQ(photos->starts(PhotoMode::Library), 1);
  EXPECT_EQ(photos->starts(PhotoMode::Camera), 0);
  ASSERT_TRUE(app->photoEditorShown()) << log;
  EXPECT_FALSE(app->webviewShown());
  toEditor();
  auto& ed = *app->photoEditor();
  ASSERT_TRUE(ed.bmpD());
  // Orientation 6: turned a quarter clockwise, 30 x 40.
  EXPECT_EQ(ed.bmpD()->width(), 30);
  EXPECT_EQ(ed.bmpD()->height(), 40);
  EXPECT_EQ(ed.state(), BitmapDataEditor::T_CROP);  // the crop box opened by itself
  ed.onClickCancel();  // drops the crop, the editor stays
  EXPECT_TRUE(app->photoEditorShown());
  ed.onClickComplete();
  EXPECT_FALSE(app->photoEditorShown());
  EXPECT_TRUE(app->webviewShown());
  // Taken before the wait, so that the last checks look for the very path this upload used.
  const std::string file = app::FileUploader::instance().file();
  waitUpload();

  auto ups = uploads();
  ASSERT_EQ(ups.size(), 1u) << log;
  EXPECT_EQ(ups[0].method, "POST");
  ASSERT_EQ(ups[0].query.size(), 1u);
  EXPECT_EQ(ups[0].query[0], (std::pair<std::string, std::string>{"idx", "57"}));
  const auto* f = ups[0].file("Filedata");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->fileName, "photo_57.png");
  auto png = rt::ImageCodec::decode(f->data);
  ASSERT_TRUE(png.ok());
  // The 30 x 40 picture is sent as 200 x 200, so the two points sampled below, (150, 50) and (50,
  // 50), are the middles of the top-right and top-left quarters.
  EXPECT_EQ(png.bitmap->width(), 200);
  EXPECT_EQ(png.bitmap->height(), 200);
  // The red top-left of the stored picture is at the top right once turned.
  EXPECT_EQ(png.bitmap->getPixel(150, 50) & 0xF0F0F0, 0xF00000u);
  // Stored bottom-left blue moves to the top left in a clockwise turn. The mask drops the low four
  // bits of each channel, so JPEG and scaling errors pass: 0xF3 counts as 0xF0 and 0x0C as 0.
  EXPECT_EQ(png.bitmap->getPixel(50, 50) & 0xF0F0F0, 0x0000F0u);
  EXPECT_TRUE(called("photoChanged();")) << log;
  // The temporary folder and the PNG are gone.
  EXPECT_FALSE(file.empty());
  EXPECT_FALSE(rt::FileSystem::exists(file));
  EXPECT_FALSE(rt::FileSystem::exists(file.substr(0, file.rfind('/'))));
}

TEST_F(PhotoFlow, CropAppliedAndCameraModeWithoutRefunc) {
  startToIndex();
  photos->setImage(PhotoMode::Camera, picture("c.jpg", makeQuadrantJpeg(300, 150)), true);
  command({{"mode", 1}, {"idx", "a_b-9"}});
  EXPECT_EQ(photos->starts(PhotoMode::Camera), 1);
  toEditor();
  auto& ed = *app->photoEditor();
  ASSERT_TRUE(ed.bmpD());
  // The first press is used up by the crop, which cuts 300 x 150 down to a 150 x 150 square. Only
  // the second press, made in the T_NONE state, starts the upload.
  ed.onClickComplete();  // crop mode: the centred square is applied
  EXPECT_EQ(ed.bmpD()->width(), 150);
  EXPECT_EQ(ed.bmpD()->height(), 150);
  EXPECT_EQ(ed.state(), BitmapDataEditor::T_NONE);
  rt().advance(50);
  EXPECT_EQ(ed.state(), BitmapDataEditor::T_NONE);  // the automatic opening is once a picture
  // Counted before the upload starts, so that any script run during or after it would change the
  // number.
  const std::size_t calls = mainView().evaluations().size();
  ed.onClickComplete();
  waitUpload();
  auto ups = uploads();
  ASSERT_EQ(ups.size(), 1u) << log;
  EXPECT_EQ(ups[0].file("Filedata")->fileName, "photo_a_b-9.png");
  EXPECT_EQ(mainView().evaluations().size(), calls);  // no refunc: nothing is called
}

TEST_F(PhotoFlow, APhotoWiderThanTheLimitIsScaledDown) {
  startToIndex();
  // The last argument writes the EXIF block in big-endian order. The long side is the stored width
  // and becomes the height after the turn, so 20 and 4500 together show that the proportions were
  // kept.
  photos->setImage(PhotoMode::Library, picture("wide.jpg", jpegWithOrientation(makeQuadrantJpeg(9000, 40), 8, false)));
  command({{"mode", "0"}, {"idx", "w"}});
  toEditor();
  ASSERT_TRUE(app->photoEditor()->bmpD()) << log;
  // Decoded at half size (4500 x 20), then turned a quarter anticlockwise.
  EXPECT_EQ(app->photoEditor()->bmpD()->width(), 20);
  EXPECT_EQ(app->photoEditor()->bmpD()->height(), 4500);
}

TEST_F(PhotoFlow, FailedUploadsCallNothingAndCleanUp) {
  for (const char* fault : {"status=500", "drop"}) {
    SCOPED_TRACE(fault);
    // The second round needs a fresh app and an empty log; otherwise the failure line left by the
    // first round would satisfy the search below.
    app.reset();
    log.clear();
    startToIndex();
    // The fault names only the upload, so the requests made while starting up are answered as
    // usual.
    server->fault(SampleService::IMG_UPLOAD, fault);
    photos->setImage(PhotoMode::Library, picture("p.jpg", makeQuadrantJpeg(20, 20)));
    command({{"mode", 0}, {"idx", "7"}, {"refunc", "photoChanged"}});
    toEditor();
    ASSERT_TRUE(app->photoEditor()->bmpD());
    // Leaves the crop mode that opened by itself. Without this the next press would apply the crop
    // and no upload would start.
    app->photoEditor()->onClickCancel();
    app->photoEditor()->onClickComplete();
    const std::string file = app::FileUploader::instance().file();
    waitUpload();
    // Proves that the upload was tried and failed. Without it, the missing page call could just
    // mean that nothing ran.
    EXPECT_NE(log.find("photo upload: failed"), std::string::npos) << log;
    EXPECT_FALSE(called("photoChanged();"));
    EXPECT_FALSE(rt::FileSystem::exists(file.substr(0, file.rfind('/'))));
    EXPECT_TRUE(app->webviewShown());
  }
}

TEST_F(PhotoFlow, BadIdxIsRefusedBeforeThePicker) {
  startToIndex();
  photos->setImage(PhotoMode::Library, picture("p.jpg", makeQuadrantJpeg(20, 20)));
  // Each value breaks the rule in its own way: path characters, a space, no text, query
  // characters, 65 characters where 64 is the limit, a percent escape, and a JSON object in place
  // of text.
  const vela::Json bad[] = {"../../etc/x", "a b", "", "57?x=1", std::string(65, 'a'), "ph%2F", vela::Json::object()};
  for (const auto& idx : bad) {
    command({{"mode", "0"}, {"idx", idx}, {"refunc", "photoChanged"}});
    EXPECT_TRUE(app->webviewShown()) << idx.dump();
    EXPECT_FALSE(app->photoEditorShown()) << idx.dump();
  }
  command({{"mode", "0"}, {"refunc", "photoChanged"}});  // no idx at all
  // The counts run over the whole loop, so zero shows that no bad value reached the picker, and
  // the 1 below belongs to the last command alone.
  EXPECT_EQ(photos->starts(PhotoMode::Library), 0);
  EXPECT_EQ(photos->starts(PhotoMode::Camera), 0);
  // The longest accepted one goes through.
  command({{"mode", "0"}, {"idx", std::string(64, 'z')}});
  EXPECT_EQ(photos->starts(PhotoMode::Library), 1);
}

TEST_F(PhotoFlow, AcquisitionFailuresBringTheWebViewBack) {
  startToIndex();
  // The first 300 bytes keep the JPEG signature, so the data is taken for a JPEG and fails only in
  // decoding.
  const std::string corrupt = makeQuadrantJpeg(40, 40).substr(0, 300);
  // Headers that declare 65,535 x 65,535 (the most a JPEG can) and 100,000 x 100,000 pixels.
  std::string huge = makeQuadrantJpeg(16, 16);
  // FF C0 starts the baseline frame header. After the marker (2 bytes), the length (2) and the
  // precision (1) come height and width, two bytes each, hence offset 5 and four bytes.
  const auto sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge.replace(sof + 5, 4, "\xFF\xFF\xFF\xFF");
  std::string hugePng = rt::ImageCodec::encodePng(rt::BitmapData(4, 4));
  std::string dims;
  put(dims, 100000, 4, false);
  put(dims, 100000, 4, false);
  // The 8-byte signature, the chunk length and the chunk type fill bytes 0 to 15, so width and
  // height are bytes 16 to 23.
  hugePng.replace(16, 8, dims);
  std::string crc;
  // The checksum covers the type and the 13 data bytes, 17 from offset 12, and is stored at 29. It
  // is made again after the size changed; otherwise the decoder could refuse the file for its
  // checksum and the size would go untested.
  put(crc, pngCrc(hugePng.substr(12, 17)), 4, false);
  hugePng.replace(29, 4, crc);
  struct Case {
    const char* name;
    std::function<void()> script;
    vela::Json mode;
    bool alert;
  };
  // An empty mode goes to the library as well, as the picker error case shows.
  const Case cases[] = {
      {"cancelled", [&] { photos->setCancel(PhotoMode::Library); }, "0", false},
      {"camera unsupported", [&] { photos->setUnsupported(PhotoMode::Camera); }, "1", false},
      {"picker error", [&] { photos->setError(PhotoMode::Library, "Error #1: busy: x"); }, "", false},
      {"corrupt jpeg", [&] { photos->setImage(PhotoMode::Library, picture("bad.jpg", corrupt)); }, 0, false},
      {"huge jpeg header", [&] { photos->setImage(PhotoMode::Library, picture("huge.jpg", huge)); }, 0, false},
      {"huge png header", [&] { photos->setImage(PhotoMode::Library, picture("huge.png", hugePng)); }, 0, false},
      {"not an image", [&] { photos->setImage(PhotoMode::Library, picture("x.txt", "hello")); }, 0, false},
      {"permission refused",
       [&] {
         // This case must stay last: the denial and the default outcome remain set and would stop
         // any library case after it.
         photos->setImage(PhotoMode::Library, picture("p.jpg", makeQuadrantJpeg(8, 8)));
         permissions->setStatus(rt::PermissionType::PhotoLibrary, rt::PermissionStatus::Denied);
         permissions->setDefaultOutcome(rt::HeadlessPermissions::Outcome::Deny);
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    shown.clear();
    command({{"mode", c.mode}, {"idx", "1"}});
    rt().advance(100);
    EXPECT_TRUE(app->webviewShown());
    EXPECT_FALSE(app->photoEditorShown());
    EXPECT_EQ(shown.find("Allow") != std::string::npos, c.alert) << shown;
  }
  // The text between the first and second colon of "Error #1: busy: x", leading space included. It
  // is read after all the cases, so the later failures must leave it alone.
  EXPECT_EQ(app::ImportCameraData::instance().errmsg(), " busy");
  EXPECT_TRUE(uploads().empty());
}

TEST_F(PhotoFlow, BackKeyClosesTheEditorAndPutsTheStageBack) {
  startToIndex();
  // Set to true before the editor opens, because the editor turns it off; a value of false could
  // not show that it was put back.
  device->setAutoOrients(true);
  photos->setImage(PhotoMode::Library, picture("p.jpg", makeQuadrantJpeg(40, 30)));
  command({{"mode", "0"}, {"idx", "5"}, {"refunc", "photoChanged"}});
  toEditor();
  ASSERT_EQ(app->photoEditor()->state(), BitmapDataEditor::T_CROP);
  EXPECT_EQ(device->aspectRatio(), rt::AspectRatio::Portrait);
  EXPECT_FALSE(device->autoOrients());
  EXPECT_EQ(device->inputMode(), rt::MultitouchInputMode::Gesture);
  // One key press closes the whole editor even in crop mode, whereas the cancel button would only
  // drop the crop.
  device->pressKey(rt::Keyboard::BACK);
  rt().advance(20);
  EXPECT_FALSE(app->photoEditorShown());
  EXPECT_TRUE(app->webviewShown());
  EXPECT_EQ(app->photoEditor()->state(), BitmapDataEditor::T_NONE);
  EXPECT_FALSE(app->photoEditor()->cropOverlayShown());
  EXPECT_EQ(device->aspectRatio(), rt::AspectRatio::Any);
  EXPECT_TRUE(device->autoOrients());
  EXPECT_EQ(device->inputMode(), rt::MultitouchInputMode::None);
  EXPECT_TRUE(uploads().empty());
  EXPECT_FALSE(called("photoChanged();"));
  // The next photo opens crop mode by itself again.
  command({{"mode", "0"}, {"idx", "5"}});
  toEditor();
  EXPECT_EQ(app->photoEditor()->state(), BitmapDataEditor::T_CROP);
}

}  // namespace
}  // namespace parlo::test
