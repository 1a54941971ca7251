/*
 * Checks photo requests from start to picture bytes. A test scripts the headless source for a
 * mode, starts a request, and runs the loop to receive one report: complete, cancel or error. A
 * complete report carries a media promise, which must then be opened before its bytes are read,
 * either at once or through progress events. The fixture keeps the reports and the promise, so
 * they can be examined after the event object is gone.
 */
#include <fstream>

#include "rt/photos/HeadlessPhotoSource.h"
#include "tests/support/TestSupport.h"

namespace {

using parlo::test::RuntimeTest;
using rt::HeadlessPhotoSource;
using rt::PhotoMode;

// Bytes that include zeros and high bytes, like a real JPEG header.
std::string pictureBytes(std::size_t n) {
  std::string s;
  // Since 37 is odd, the pattern runs through all 256 byte values before it repeats. For i = 2 the
  // sum is 74 + 216 = 290, which is stored as 34.
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 37 + 0xD8) & 0xFF));
  // These three writes are unconditional, so n must be at least 3.
  s[0] = '\xFF';
  s[1] = '\xD8';
  s[2] = '\0';
  return s;
}

class PhotosTest : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    source = HeadlessPhotoSource::install(rt());
    file = parlo::test::tempDir("photos") + "/picture.jpg";
    // The size is more than two blocks of 65536, so the asynchronous test sees two full blocks and
    // a shorter last one.
    bytes = pictureBytes(150000);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Starts a request and records its one report as "complete", "cancel" or "error:<text>".
  rt::PhotoRequestPtr start(PhotoMode mode, bool* started = nullptr) {
    // Listeners are attached before start(). The caller must hold the returned request until the
    // loop has run, because a dropped request reports nothing.
    auto req = rt().service<rt::PhotoSource>()->request(mode);
    req->addEventListener(rt::Event::COMPLETE, [this](rt::Event& e) {
      reports.push_back("complete");
      promise = static_cast<rt::PhotoEvent&>(e).promise;
    }).release();
    req->addEventListener(rt::Event::CANCEL, [this](rt::Event&) { reports.push_back("cancel"); }).release();
    req->addEventListener(rt::ErrorEvent::ERROR, [this](rt::Event& e) {
      reports.push_back("error:" + static_cast<rt::ErrorEvent&>(e).text);
    }).release();
    bool ok = req->start();
    if (started) *started = ok;
    return req;
  }
  std::shared_ptr<HeadlessPhotoSource> source;
  std::string file;
  std::string bytes;
  std::vector<std::string> reports;
  rt::MediaPromisePtr promise;
};

TEST_F(PhotosTest, EachModeFollowsItsScript) {
  struct Case {
    PhotoMode mode;
    HeadlessPhotoSource::Outcome outcome;
    std::string errorText;
    bool started;
    std::vector<std::string> expected;
  } cases[] = {
      {PhotoMode::Library, HeadlessPhotoSource::Outcome::Image, "", true, {"complete"}},
      {PhotoMode::Camera, HeadlessPhotoSource::Outcome::Image, "", true, {"complete"}},
      {PhotoMode::Library, HeadlessPhotoSource::Outcome::Cancel, "", true, {"cancel"}},
      {PhotoMode::Camera, HeadlessPhotoSource::Outcome::Error, "Error #1: camera: busy", true,
       {"error:Error #1: camera: busy"}},
      {PhotoMode::Library, HeadlessPhotoSource::Outcome::Unsupported, "", false, {}},
  };
  for (const auto& c : cases) {
    reports.clear();
    promise.reset();
    source->setScript(c.mode, HeadlessPhotoSource::Script{c.outcome, file, false, c.errorText});
    PhotoMode other = c.mode == PhotoMode::Library ? PhotoMode::Camera : PhotoMode::Library;
    // The other mode is scripted to cancel, so a source that looked up the wrong mode would show
    // "cancel" in the image and error rows.
    source->setCancel(other);
    EXPECT_EQ(source->isSupported(c.mode), c.outcome != HeadlessPhotoSource::Outcome::Unsupported);
    bool started = false;
    auto req = start(c.mode, &started);
    EXPECT_EQ(started, c.started);
    EXPECT_TRUE(reports.empty()) << "reported later, on the loop";
    rt().runPosted();
    EXPECT_EQ(reports, c.expected);
    if (c.outcome == HeadlessPhotoSource::Outcome::Image) {
      ASSERT_TRUE(promise);
      EXPECT_FALSE(promise->isAsync());
      // A synchronous promise is complete when open() returns; the loop need not run again before
      // readAll().
      promise->open();
      EXPECT_TRUE(promise->isComplete());
      EXPECT_EQ(promise->readAll(), bytes);
      EXPECT_EQ(promise->file(), file);
    }
  }
}

TEST_F(PhotosTest, AsynchronousStreamDeliversAllBytesThenCompletes) {
  source->setImage(PhotoMode::Camera, file, true);
  auto req = start(PhotoMode::Camera);
  rt().runPosted();
  ASSERT_TRUE(promise);
  ASSERT_TRUE(promise->isAsync());
  EXPECT_EQ(promise->bytesAvailable(), 0u);
  std::vector<double> progress;
  bool complete = false;
  promise->addEventListener(rt::ProgressEvent::PROGRESS, [&](rt::Event& e) {
    auto& p = static_cast<rt::ProgressEvent&>(e);
    EXPECT_EQ(p.bytesTotal, double(bytes.size()));
    progress.push_back(p.bytesLoaded);
  }).release();
  promise->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { complete = true; }).release();
  promise->open();
  EXPECT_FALSE(complete);
  rt().waitFor([&] { return complete; }, 1000);
  ASSERT_TRUE(complete);
  // The counts are running totals, not block sizes: the last step adds 150000 - 131072 = 18928
  // bytes.
  EXPECT_EQ(progress, (std::vector<double>{65536, 131072, 150000}));
  EXPECT_EQ(promise->readAll(), bytes);
}

TEST_F(PhotosTest, UnreadableFileIsAnErrorAndFailingStreamReportsIoError) {
  // Scripting a missing path raises nothing here; the failure comes as the request's single error
  // report.
  source->setImage(PhotoMode::Library, file + ".missing");
  auto req = start(PhotoMode::Library);
  rt().runPosted();
  ASSERT_EQ(reports.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // message text open.
  EXPECT_EQ(reports[0].rfind("error:", 0), 0u);

  auto failing = rt::MediaPromise::failing("disk gone");
  std::string error;
  failing->addEventListener(rt::ErrorEvent::IO_ERROR,
                            [&](rt::Event& e) { error = static_cast<rt::ErrorEvent&>(e).text; }).release();
  failing->open();
  rt().runPosted();
  EXPECT_EQ(error, "disk gone");
  EXPECT_FALSE(failing->isComplete());
}

TEST_F(PhotosTest, ARequestStartsOnceAndADroppedOneReportsNothing) {
  source->setImage(PhotoMode::Library, file);
  auto req = start(PhotoMode::Library);
  // The second start() returns false and is not counted, so starts() stays at 1 below.
  EXPECT_FALSE(req->start());
  // This releases the request while its report is still waiting on the loop, and the report is
  // then not delivered.
  req.reset();
  rt().runPosted();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(source->starts(PhotoMode::Library), 1);
  EXPECT_EQ(source->starts(PhotoMode::Camera), 0);
}

}  // namespace
