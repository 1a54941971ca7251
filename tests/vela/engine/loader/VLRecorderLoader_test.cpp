/*
 * Uploads recordings through VLRecorderLoader to a local sample service and checks both ends: the
 * form the service stored and the callbacks the speaking element logged. The loader's owner,
 * address, queue and recorder are static, so the fixtures set them up and put them back around
 * each test. Uploads run one at a time and mostly end on the runtime's loop, so a test starts
 * them, waits until the loader is idle and only then compares. Where order matters, a "hold" fault
 * keeps the first request open while others queue behind it. A second fixture checks which shared
 * recorder load() picks from VLConfig.
 */
#include "vela/engine/loader/VLRecorderLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "rt/net/URLVariables.h"
#include "tests/support/SampleServiceFixture.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/recorder/VLExtRecorder.h"
#include "vela/engine/recorder/VLRecordKind.h"
#include "vela/engine/recorder/VLZETORecorder.h"

namespace {

using parlo::service::SampleService;
using vela::VLConfig;
using vela::VLRecorderLoader;
using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// A speaking element as the loader sees it: what it hears, and its pool use.
class TestOwner : public vela::IRecorderOwner {
public:
  explicit TestOwner(std::string name) : name(std::move(name)) {}
  void recordCompleted() override {}
  void recordError(int) override {}
  void recordStoped() override {}
  void recordActivated() override {}
  // Progress reports in a row leave a single log entry, so a test can compare the whole log
  // without knowing how many reports arrive. The fractions themselves are kept in the progress
  // list.
  void uploadProgress(double f) override {
    progress.push_back(f);
    if (log.empty() || log.back() != "progress") log.push_back("progress");
  }
  // The entry is logged before the hook runs, so whatever the hook starts is logged after it.
  void uploadComplete() override {
    log.push_back("complete");
    if (onComplete) onComplete();
  }
  void uploadError() override { log.push_back("error"); }
  // The loader drops an outcome when this number has changed since the upload was asked for.
  std::uint64_t ownerUse() const override { return use; }
  // Back to the pool and out again: a new use.
  void recycle() { ++use; }

  std::string name;
  Strings log;
  std::vector<double> progress;
  std::uint64_t use = 1;
  std::function<void()> onComplete;
};

class RecorderUpload : public parlo::test::SampleServiceTest {
protected:
  // The base fixture goes first, since url() and the server come from it.
  void SetUp() override {
    SampleServiceTest::SetUp();
    // A private temporary folder: what the uploads leave behind is visible.
    tmp = parlo::test::tempDir("uptmp");
    // The value is copied because setenv may invalidate the pointer getenv returned. hadTmp tells
    // an unset variable from an empty one, so that TearDown can restore either.
    const char* old = std::getenv("TMPDIR");
    oldTmp = old ? old : "";
    hadTmp = old != nullptr;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    VLRecorderLoader::setUi(a);
    // The address already carries a query; the tests read idx and page back beside the posted
    // fields.
    VLRecorderLoader::setUploadURL(url(SampleService::REC_DATA) + "?idx=7&page=2");
  }
  void TearDown() override {
    if (hadTmp) ::setenv("TMPDIR", oldTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
    // destroy() leaves the owner and the address in place, so both are cleared separately;
    // otherwise they would reach the next test.
    VLRecorderLoader::destroy();
    VLRecorderLoader::setUi(nullptr);
    VLRecorderLoader::setUploadURL("");
    vela::VLExtRecorder::destroyInstance();
    SampleServiceTest::TearDown();
  }
  // Waits for something another thread changes without posting to the loop (the server's hits).
  bool poll(const std::function<bool()>& pred) {
    // Up to 1000 rounds of about 10 ms, so roughly ten seconds. Short waits are needed because a
    // change made on the server's thread does not wake the loop; the condition is looked at again
    // after each one.
    for (int i = 0; i < 1000 && !pred(); ++i) rt().waitFor(pred, 10);
    return pred();
  }
  // The count must match exactly: if more requests have come in than n, this runs to its limit and
  // fails.
  bool arrived(std::size_t n) { return poll([&] { return server->service().hits(SampleService::REC_DATA) == n; }); }
  // True at once when nothing is running, so it must be called after the upload was asked for. It
  // covers queued uploads as well.
  bool settled(int timeoutMs = 10000) {
    return rt().waitFor([] { return !VLRecorderLoader::isUploading(); }, timeoutMs);
  }
  std::vector<parlo::service::StoredRequest> stored() { return server->db().requests(SampleService::REC_DATA); }
  bool tmpEmpty() const { return std::filesystem::is_empty(tmp); }
  static vela::IRecorder::BytesPtr bytes(const std::string& s) {
    return std::make_shared<vela::IRecorder::Bytes>(s.begin(), s.end());
  }

  std::string tmp, oldTmp;
  bool hadTmp = false;
  // The fixture holds the elements by shared pointer, so a test can make one disappear by
  // resetting its pointer.
  std::shared_ptr<TestOwner> a = std::make_shared<TestOwner>("a"), b = std::make_shared<TestOwner>("b");
};

TEST_F(RecorderUpload, ARecordingIsPostedAsPcmFileWithItsFields) {
  std::string pcm(48000, '\0');
  // Since 7 is odd, the pattern runs through all 256 byte values before repeating, zero included:
  // index 37 gives 259, stored as 3. Any text conversion or cut at a zero byte on the way would
  // show.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>(i * 7);
  VLRecorderLoader::upload(bytes(pcm), "제목", "학교에 가요", "rc", 87, Json::parse("[1,2,3]"),
                           Json::parse("[\"4\",\"5\"]"));
  // upload() returns while the request is still under way.
  EXPECT_TRUE(VLRecorderLoader::isUploading());
  ASSERT_TRUE(settled());
  EXPECT_EQ(a->log, (Strings{"progress", "complete"}));
  ASSERT_FALSE(a->progress.empty());
  EXPECT_DOUBLE_EQ(a->progress.back(), 1.0);
  auto got = stored();
  ASSERT_EQ(got.size(), 1u);
  const auto& r = got[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.field("idx"), "7");
  EXPECT_EQ(r.field("page"), "2");
  EXPECT_EQ(r.field("title"), "제목");
  EXPECT_EQ(r.field("text"), "학교에 가요");
  EXPECT_EQ(r.field("activity_type"), "rc");
  EXPECT_EQ(r.field("recg_score"), "87");
  EXPECT_EQ(r.field("recg_pitchs"), "[1,2,3]");
  EXPECT_EQ(r.field("recg_ref_pitchs"), "[\"4\",\"5\"]");
  // The two counts belong only to the form sent without data.
  EXPECT_FALSE(r.hasField("curcnt"));
  EXPECT_FALSE(r.hasField("totalcnt"));
  const auto* f = r.file("pcmFile");
  ASSERT_NE(f, nullptr);
  // Compared as a plain truth value, so a mismatch does not print 48,000 bytes twice.
  EXPECT_TRUE(f->data == pcm);
  EXPECT_FALSE(r.field("unic").empty());
  // The file name is built from the same identifier that goes out as the unic field.
  EXPECT_EQ(f->fileName, r.field("unic") + ".pcm");
  // The temporary file and its folder are gone.
  EXPECT_TRUE(tmpEmpty());
}

TEST_F(RecorderUpload, WithoutDataTheFormGoesWithZeroCounts) {
  // A null pointer and an empty buffer must be treated alike: no file part and no progress report.
  for (auto data : {vela::IRecorder::BytesPtr(), bytes("")}) {
    VLRecorderLoader::upload(data, "t", "x", "tk");
    ASSERT_TRUE(settled());
  }
  EXPECT_EQ(a->log, (Strings{"complete", "complete"}));
  auto got = stored();
  ASSERT_EQ(got.size(), 2u);
  for (const auto& r : got) {
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(r.field("curcnt"), "0");
    EXPECT_EQ(r.field("totalcnt"), "0");
    EXPECT_EQ(r.field("recg_score"), "0");
    // Presence is checked apart from the value, because the field has to be sent even though it is
    // empty.
    EXPECT_TRUE(r.hasField("recg_pitchs"));
    EXPECT_EQ(r.field("recg_pitchs"), "");
    EXPECT_EQ(r.field("recg_ref_pitchs"), "");
    EXPECT_EQ(r.field("activity_type"), "tk");
  }
  // Even two otherwise equal requests get different identifiers.
  EXPECT_NE(got[0].field("unic"), got[1].field("unic"));
}

TEST_F(RecorderUpload, OnlyA2xxReplyIsSuccessAndFailuresLeaveNoFile) {
  struct Case {
    const char* fault;
    bool withData;
    const char* outcome;
  } cases[] = {
      {"status=500", true, "error"}, {"status=500", false, "error"}, {"status=404", true, "error"},
      {"drop", true, "error"},       {"drop", false, "error"},       {"delay=300", true, "complete"},
      {"status=201", false, "complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.withData ? " with data" : " without data"));
    // Each row starts without the fault of the row before it.
    server->service().clearFaults();
    server->fault(SampleService::REC_DATA, c.fault);
    a->log.clear();
    VLRecorderLoader::upload(c.withData ? bytes("pcm") : nullptr, "t", "x", "rc", 50);
    ASSERT_TRUE(settled());
    ASSERT_FALSE(a->log.empty());
    // Only the last entry is compared, as progress may or may not come before the outcome.
    EXPECT_EQ(a->log.back(), c.outcome);
    EXPECT_TRUE(tmpEmpty());
  }
  // Without an address: an error at once, no request.
  const std::size_t before = stored().size();
  VLRecorderLoader::setUploadURL("");
  a->log.clear();
  VLRecorderLoader::upload(bytes("pcm"), "t", "x", "rc");
  // No wait comes before this check: the error must already be logged when upload() returns.
  EXPECT_EQ(a->log, Strings{"error"});
  EXPECT_FALSE(VLRecorderLoader::isUploading());
  EXPECT_EQ(stored().size(), before);
}

TEST_F(RecorderUpload, ASecondRequestWaitsItsTurnAndEachReportsToItsOwnElement) {
  server->fault(SampleService::REC_DATA, "hold");
  VLRecorderLoader::upload(bytes("first"), "t1", "x", "rc", 10);
  // Makes sure the first request is open at the server before the owner and the address change.
  ASSERT_TRUE(arrived(1));
  // Another element claims the recorder and asks while the first upload runs.
  VLRecorderLoader::setUi(b);
  VLRecorderLoader::upload(nullptr, "t2", "y", "rc", 20);
  // Changed after t2 was queued and before t3, so t2 must still go to page 2 and t3 to page 3.
  VLRecorderLoader::setUploadURL(url(SampleService::REC_DATA) + "?page=3");
  VLRecorderLoader::upload(bytes("third"), "t3", "z", "rc", 30);
  // The running upload is not counted, only the two behind it.
  EXPECT_EQ(VLRecorderLoader::queued(), 2u);
  EXPECT_TRUE(a->log.empty() || a->log == Strings{"progress"});  // still running
  EXPECT_TRUE(b->log.empty()) << "a queued request is not answered with an error";
  // The third asks again from inside the report of the second: it waits behind it too.
  b->onComplete = [&, once = true]() mutable {
    // Without this guard the completion of t4 would ask for yet another upload, and the queue
    // would never empty.
    if (!once) return;
    once = false;
    VLRecorderLoader::upload(nullptr, "t4", "w", "rc", 40);
  };
  server->service().clearFaults();
  server->service().releaseHeld();
  // Both conditions are needed: the service can have stored the fourth request before its reply
  // has reached the loader.
  ASSERT_TRUE(rt().waitFor([&] { return stored().size() == 4 && !VLRecorderLoader::isUploading(); }, 15000));
  EXPECT_EQ(a->log, (Strings{"progress", "complete"}));
  // In order: t2 has no data and only completes, t3 reports progress and completes, and t4, again
  // without data, only completes.
  EXPECT_EQ(b->log, (Strings{"complete", "progress", "complete", "complete"}));
  auto got = stored();
  Strings titles, pages;
  for (const auto& r : got) {
    titles.push_back(r.field("title"));
    pages.push_back(r.field("page"));
  }
  EXPECT_EQ(titles, (Strings{"t1", "t2", "t3", "t4"}));
  // Each upload goes to the address of the page it was asked on.
  EXPECT_EQ(pages, (Strings{"2", "2", "3", "3"}));
  EXPECT_TRUE(tmpEmpty());
}

TEST_F(RecorderUpload, AnOutcomeForAnElementBackInItsPoolIsDropped) {
  server->fault(SampleService::REC_DATA, "hold");
  VLRecorderLoader::upload(bytes("pcm"), "t", "x", "rc");
  ASSERT_TRUE(arrived(1));
  // Raises the use from 1 to 2 while the request is held, so the reply belongs to the earlier use
  // although the element object is the same.
  a->recycle();
  a->log.clear();  // its progress came before
  // Capturing starts before the request is released, so the message about the dropped outcome
  // falls inside it.
  rt::TraceCapture trace;
  server->service().clearFaults();
  server->service().releaseHeld();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(a->log.empty());
  EXPECT_TRUE(trace.contains("dropped"));
  // A new upload of the element's new use reports to it; one whose element has gone reports to nobody.
  VLRecorderLoader::upload(nullptr, "t", "x", "rc");
  ASSERT_TRUE(settled());
  EXPECT_EQ(a->log, Strings{"complete"});
  VLRecorderLoader::setUi(b);
  VLRecorderLoader::upload(nullptr, "t", "x", "rc");
  // The fixture gives up its pointer while the upload runs. No log is left to inspect, so the
  // proof is that the loader goes idle and the third request is stored.
  b.reset();
  ASSERT_TRUE(settled());
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(RecorderUpload, AnUnwritableRecordingFailsItsUploadAndTheNextOneGoes) {
  // The temporary folder cannot be made: its parent is a file.
  const std::string file = tmp + "/not-a-folder";
  ASSERT_TRUE(rt::FileSystem::writeFile(file, "x"));
  ::setenv("TMPDIR", file.c_str(), 1);
  server->fault(SampleService::REC_DATA, "hold");
  VLRecorderLoader::upload(nullptr, "t1", "x", "rc");  // runs, held
  // With t1 held, t2 and t3 have to queue, so the write failure of t2 happens in the middle of the
  // queue.
  ASSERT_TRUE(arrived(1));
  VLRecorderLoader::setUi(b);
  VLRecorderLoader::upload(bytes("pcm"), "t2", "y", "rc");  // waits, then cannot be written
  VLRecorderLoader::upload(nullptr, "t3", "z", "rc");       // goes after it
  server->service().clearFaults();
  server->service().releaseHeld();
  // Two and not three: t2 fails before anything is sent. Its error must not stop t3 from going
  // out.
  ASSERT_TRUE(rt().waitFor([&] { return stored().size() == 2 && !VLRecorderLoader::isUploading(); }, 15000));
  EXPECT_EQ(a->log, Strings{"complete"});
  EXPECT_EQ(b->log, (Strings{"error", "complete"}));
  EXPECT_FALSE(VLRecorderLoader::isUploading());
  // Directly, with nothing running: the error comes at once and busy is cleared.
  b->log.clear();
  VLRecorderLoader::upload(bytes("pcm"), "t4", "y", "rc");
  EXPECT_EQ(b->log, Strings{"error"});
  EXPECT_FALSE(VLRecorderLoader::isUploading());
  ::setenv("TMPDIR", tmp.c_str(), 1);
  // The one entry left is the file made above, so tmpEmpty() cannot be used here.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), std::filesystem::directory_iterator()), 1);
}

TEST_F(RecorderUpload, TheAddressIsUsedExactlyAsTheStudyScreenEncodedIt) {
  // The characters are chosen to break a wrongly encoded query: sent raw, "A&B=C D" would split
  // into title "A" and a second field "B". Encoding it twice would leave percent signs in the
  // stored title.
  const std::string title = "A&B=C D 학교";
  rt::URLVariables fields;
  fields.add("title", title);
  fields.add("idx", "9");
  VLRecorderLoader::setUploadURL(url(SampleService::REC_DATA) + "?" + fields.toString());
  VLRecorderLoader::upload(bytes("pcm"), "t", "x", "rc");
  // The form without a file must treat the address the same way as the one with a file.
  VLRecorderLoader::upload(nullptr, "t", "x", "rc");
  ASSERT_TRUE(settled());
  ASSERT_TRUE(rt().waitFor([&] { return stored().size() == 2 && !VLRecorderLoader::isUploading(); }));
  for (const auto& r : stored()) {
    // Exactly two pairs in their original order: nothing split, added or lost.
    ASSERT_EQ(r.query.size(), 2u);
    EXPECT_EQ(r.query[0], (std::pair<std::string, std::string>{"title", title}));
    EXPECT_EQ(r.query[1], (std::pair<std::string, std::string>{"idx", "9"}));
  }
}

// --- choosing the recorder

class RecorderChoice : public parlo::test::RuntimeTest {
protected:
  // The settings and both recorder instances outlive a test, so they are put back here for
  // whichever test runs next.
  void TearDown() override {
    VLRecorderLoader::destroy();
    VLRecorderLoader::setUi(nullptr);
    vela::VLExtRecorder::destroyInstance();
    vela::VLZETORecorder::destroyInstance();
    VLConfig::useRecorder = true;
    VLConfig::redorderType = vela::VLRecordKind::TYPE_TALSEN;
    RuntimeTest::TearDown();
  }
};

TEST_F(RecorderChoice, LoadChoosesTheSharedRecorderBeforeItReturns) {
  VLRecorderLoader::destroy();
  bool completed = false;
  VLConfig::useRecorder = false;
  // The lambda writes to a local by reference, which relies on load() calling back before it
  // returns. With recorders turned off, loading still completes but leaves no recorder.
  VLRecorderLoader::load("", [&] { completed = true; });
  EXPECT_TRUE(completed);
  EXPECT_EQ(VLRecorderLoader::recorder(), nullptr);

  VLConfig::useRecorder = true;
  VLConfig::redorderType = vela::VLRecordKind::TYPE_VOCU;
  auto owner = std::make_shared<TestOwner>("a");
  VLRecorderLoader::setUi(owner);
  completed = false;
  // The first argument has no part in the choice; the recorder kind set in VLConfig decides.
  VLRecorderLoader::load("ignored", [&] { completed = true; });
  EXPECT_TRUE(completed);
  EXPECT_EQ(VLRecorderLoader::loadState(), vela::LoadState::LOADED);
  auto recorder = VLRecorderLoader::recorder();
  ASSERT_NE(recorder, nullptr);
  // The cast gives both sides the same pointer type, so this checks for the very same object.
  EXPECT_EQ(recorder, std::static_pointer_cast<vela::IRecorder>(vela::VLExtRecorder::getInstance()));
  // Claiming sets the recorder's callback target too.
  VLRecorderLoader::setUi(owner);
  EXPECT_EQ(recorder->ui().get(), owner.get());
  // A second load keeps the recorder already chosen.
  VLRecorderLoader::load("", [] {});
  EXPECT_EQ(VLRecorderLoader::recorder(), recorder);
  // Releasing the claim must also clear the recorder's own target, so that it does not go on
  // calling the former owner.
  VLRecorderLoader::setUi(nullptr);
  EXPECT_EQ(recorder->ui(), nullptr);

  // After destroy: no recorder until the next load; the owner and the address stay.
  VLRecorderLoader::setUi(owner);
  VLRecorderLoader::setUploadURL("http://127.0.0.1:1/rec");
  VLRecorderLoader::destroy();
  EXPECT_EQ(VLRecorderLoader::recorder(), nullptr);
  EXPECT_EQ(VLRecorderLoader::loadState(), vela::LoadState::INITED);
  EXPECT_EQ(VLRecorderLoader::ui().get(), owner.get());
  EXPECT_EQ(VLRecorderLoader::uploadURL(), "http://127.0.0.1:1/rec");
  // TearDown of this fixture does not reset the address, so the test does it itself.
  VLRecorderLoader::setUploadURL("");
}

TEST_F(RecorderChoice, ThePitchRecorderKindGivesThePitchRecordersSingleInstance) {
  VLRecorderLoader::destroy();
  VLConfig::redorderType = vela::VLRecordKind::TYPE_ZETO;
  auto owner = std::make_shared<TestOwner>("a");
  VLRecorderLoader::setUi(owner);
  VLRecorderLoader::load("", [] {});
  auto recorder = VLRecorderLoader::recorder();
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder, std::static_pointer_cast<vela::IRecorder>(vela::VLZETORecorder::getInstance()));
  EXPECT_EQ(recorder->version(), "ZETO_20160112");
  // Choosing this kind must not create the other recorder along the way.
  EXPECT_FALSE(vela::VLExtRecorder::exists());
  VLRecorderLoader::setUi(owner);
  EXPECT_EQ(recorder->ui().get(), owner.get());
  VLRecorderLoader::load("", [] {});
  EXPECT_EQ(VLRecorderLoader::recorder(), recorder);
}

}  // namespace
