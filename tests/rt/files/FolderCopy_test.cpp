// The folder copy replaces its destination whole, or leaves it as it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "rt/files/FolderCopy.h"
#include "tests/support/TestSupport.h"

namespace {

using rt::FileSystem;
using Tree = std::map<std::string, std::string>;  // relative path -> content ("->target" for links, "/" for folders)

// Builds a folder from its map, creating the parents of each entry first, so "model/a.bin" needs
// no entry for "model". It returns void because the ASSERT macros return from the function they
// stand in; a failure here ends makeTree but not its caller.
void makeTree(const std::string& root, const Tree& tree) {
  ASSERT_TRUE(FileSystem::createDirectories(root));
  for (const auto& [rel, content] : tree) {
    std::string p = root + "/" + rel;
    FileSystem::createDirectories(p.substr(0, p.rfind('/')));
    if (content == "/") FileSystem::createDirectories(p);
    else if (content.rfind("->", 0) == 0) ASSERT_EQ(::symlink(content.substr(2).c_str(), p.c_str()), 0);
    else ASSERT_TRUE(FileSystem::writeFile(p, content));
  }
}

// Walks a folder into the same notation makeTree takes, with paths relative to root. A folder that
// cannot be opened adds nothing, so a missing root and an empty one look alike and tests that care
// ask exists() as well.
void readTree(const std::string& root, const std::string& rel, Tree& out) {
  DIR* d = ::opendir((root + (rel.empty() ? "" : "/" + rel)).c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string r = rel.empty() ? name : rel + "/" + name, p = root + "/" + r;
    // Links are tested before folders, so a link to a folder is recorded by its target and not
    // walked into.
    if (FileSystem::isSymlink(p)) {
      char buf[512];
      ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
      // readlink does not end its result with a zero byte, so the string is built from the
      // returned length, and a failed call gives an empty target.
      out[r] = "->" + std::string(buf, n > 0 ? n : 0);
    } else if (FileSystem::isDirectory(p)) {
      out[r] = "/";
      readTree(root, r, out);
    } else {
      out[r] = FileSystem::readFile(p).value_or("?");
    }
  }
  ::closedir(d);
}

// The map sorts by path, which makes two trees comparable whatever order readdir lists them in.
Tree treeOf(const std::string& root) {
  Tree t;
  readTree(root, "", t);
  return t;
}

class FolderCopyTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    base = parlo::test::tempDir("copy");
    source = base + "/pkg/vocuData";
    dest = base + "/storage/vocuData";
    makeTree(source, kSource);
    copy = std::make_shared<rt::FolderCopy>();
    copy->addEventListener(rt::Event::COMPLETE, [this](rt::Event& e) { outcome = e.type(); }).release();
    for (const char* t : {rt::ErrorEvent::IO_ERROR, rt::ErrorEvent::SECURITY_ERROR})
      copy->addEventListener(t, [this](rt::Event& e) {
        outcome = e.type();
        if (auto* err = dynamic_cast<rt::ErrorEvent*>(&e)) errorText = err->text;
      }).release();
  }
  // Runs the loop until a listener has set outcome or the time is up. An outcome left from an
  // earlier copy would end the wait at once, so tests that start again clear it first.
  bool finish() { return rt().waitFor([&] { return !outcome.empty(); }, 10000); }

  // Covers a file at the top, a 3 MiB file, a small one, an empty folder and a link. The link's
  // target is relative, so it works in the copy as it does in the source.
  const Tree kSource = {{"version.txt", "3"}, {"model/a.bin", std::string(3 << 20, 'a')},
                        {"model/b.bin", "bb"}, {"model/empty", "/"}, {"link", "->model/b.bin"}};
  std::string base, source, dest, outcome, errorText;
  std::shared_ptr<rt::FolderCopy> copy;
};

TEST_F(FolderCopyTest, CopiesIntoAFreshPlaceAndReplacesAnOldCopy) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an old copy" : "fresh");
    // The first pass already left a full copy here. This makes its version.txt old again and adds
    // a file the source lacks, which merely copying over the top would leave behind.
    if (existing) makeTree(dest, {{"version.txt", "2"}, {"stale.txt", "old"}});
    outcome.clear();
    ASSERT_TRUE(copy->start(source, dest));
    EXPECT_TRUE(copy->running());
    ASSERT_TRUE(finish());
    EXPECT_EQ(outcome, rt::Event::COMPLETE);
    EXPECT_FALSE(copy->running());
    EXPECT_EQ(treeOf(dest), treeOf(source));
    // The storage folder lists the copy's own entry plus its contents: 6 entries inside make 7. A
    // staging or backup folder left next to it would raise the count.
    EXPECT_EQ(treeOf(base + "/storage").size(), treeOf(dest).size() + 1);  // nothing left beside it
  }
}

TEST_F(FolderCopyTest, AnInjectedFailureLeavesTheDestinationAsItWas) {
  struct Case { const char* what; bool existing; const char* failAt; };
  const Case cases[] = {
      {"no destination yet, in a subfolder", false, "model/a.bin"},
      {"no destination yet, at the top", false, "version.txt"},
      {"old copy, a later file", true, "model/b.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileSystem::deleteTree(base + "/storage");
    // "model" has an entry of its own because treeOf reports folders, and this map is later
    // compared with what treeOf returns.
    const Tree old = {{"version.txt", "2"}, {"model", "/"}, {"model/a.bin", "old a"}};
    if (c.existing) makeTree(dest, old);
    std::string failAt = c.failAt;
    int seen = 0;
    // The hook gets each path relative to the source and fails the copy by returning true. The
    // count shows that it was asked at all.
    copy->setFailureInjection([failAt, &seen](const std::string& rel) { ++seen; return rel == failAt; });
    outcome.clear();
    // Has to exist before start(), or a message traced early in the copy could be missed.
    rt::TraceCapture trace;
    ASSERT_TRUE(copy->start(source, dest));
    ASSERT_TRUE(finish());
    EXPECT_EQ(outcome, rt::ErrorEvent::IO_ERROR);
    EXPECT_TRUE(trace.contains(failAt));
    EXPECT_NE(errorText.find("injected"), std::string::npos) << errorText;
    EXPECT_GT(seen, 0);
    if (c.existing) EXPECT_EQ(treeOf(dest), old);
    else EXPECT_FALSE(FileSystem::exists(dest));
    // If the storage folder was not created, this tree is empty and the loop has nothing to check.
    Tree beside = treeOf(base + "/storage");
    for (const auto& [rel, content] : beside) EXPECT_EQ(rel.rfind("vocuData", 0), 0u) << "left over: " << rel;
  }
}

TEST_F(FolderCopyTest, RefusesToStartWithoutASourceFolderOrWhileRunning) {
  EXPECT_FALSE(copy->start(base + "/missing", dest));
  EXPECT_FALSE(copy->start(source + "/version.txt", dest));
  ASSERT_TRUE(copy->start(source, dest));
  EXPECT_FALSE(copy->start(source, dest));
  ASSERT_TRUE(finish());
  // Delivers whatever is still queued, so a late event from the refused start would replace
  // outcome before it is checked.
  rt().runPosted();
  EXPECT_EQ(outcome, rt::Event::COMPLETE);
}

TEST_F(FolderCopyTest, AFolderCopyDestroyedMidwayReportsNothing) {
  bool reported = false;
  {
    auto doomed = std::make_shared<rt::FolderCopy>();
    doomed->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { reported = true; }).release();
    ASSERT_TRUE(doomed->start(source, dest));
  }  // cancels and waits for the worker
  // The condition is never true, so the loop runs for the whole time and an event the worker had
  // already posted gets its chance to arrive.
  rt().waitFor([] { return false; }, 50);
  EXPECT_FALSE(reported);
  // Either the whole copy made it or none of it.
  if (FileSystem::exists(dest)) {
    EXPECT_EQ(treeOf(dest), treeOf(source));
  }
}

}  // namespace

namespace {

// Makes its own Runtime because the copy has to outlive it. The worker is held inside the hook
// until the runtime's destructor has returned, so a destructor that waited for the worker would
// hang this test.
TEST(FolderCopyLifetime, ACopyThatOutlivesItsRuntimeReportsNothing) {
  std::string base = parlo::test::tempDir("copylife");
  makeTree(base + "/src", {{"a.txt", "a"}, {"b.txt", "b"}});
  // The worker and the test thread both touch these flags while the copy runs, hence the atomics.
  std::atomic<bool> entered{false}, runtimeGone{false}, failed{false};
  bool reported = false;
  auto copy = std::make_shared<rt::FolderCopy>();
  copy->addEventListener(rt::ErrorEvent::IO_ERROR, [&](rt::Event&) { reported = true; }).release();
  // The worker holds on at the first file until the runtime has gone, then fails there.
  copy->setFailureInjection([&](const std::string&) {
    entered = true;
    while (!runtimeGone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    failed = true;
    return true;
  });
  {
    rt::Runtime runtime;
    ASSERT_TRUE(copy->start(base + "/src", base + "/dst"));
    while (!entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  runtimeGone = true;
  copy.reset();  // joins the worker, which has failed and found no loop to report to
  // Shows that the worker got past the gate and really failed, without which the missing report
  // would prove nothing.
  EXPECT_TRUE(failed);
  EXPECT_FALSE(reported);
  EXPECT_FALSE(FileSystem::exists(base + "/dst"));
}

}  // namespace
