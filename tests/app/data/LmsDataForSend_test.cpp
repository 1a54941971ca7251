// The learning record: its fields and query sets, and its road to the service's LMS path
// on 127.0.0.1: accepted only on a 2xx JSON reply with return code "00"; every other ending
// keeps the record, tells the learner with Retry, and Retry sends it again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/DI_Razudiza.h"
#include "app/data/LmsDataForSend.h"
#include "app/data/LmsSender.h"
#include "app/views/MainView.h"
#include "rt/display/Stage.h"
#include "tests/app/AppHarness.h"

namespace parlo::test {
namespace {

using app::LmsDataForSend;
using parlo::service::SampleService;

const vela::Json kEntry = {{"idx", 12}, {"stepidx", "3"}, {"courseidx", 7.5}, {"pickidx", "p9"}, {"url", "x"}};

TEST(LmsDataForSend, CopiesTheEntryKeysAndWritesBothSets) {
  LmsDataForSend r(kEntry);
  EXPECT_EQ(r.idx, "12");
  EXPECT_EQ(r.courseidx, "7.5");
  EXPECT_EQ(r.lang, "en");
  r.setPage(2);
  r.setTotalpage(5);
  r.setLearntime(1500.9);
  r.setDuration(830);
  r.sessionid = "s 1";
  EXPECT_EQ(r.getDatas().toString(),
            "idx=12&stepidx=3&courseidx=7.5&pickidx=p9&totalpage=5&page=2&learntime=1500&time=830&sessionid=s%201&lang=en");
  EXPECT_EQ(r.getBaseDatas().toString(), "idx=12&stepidx=3&courseidx=7.5&pickidx=p9&sessionid=s%201&lang=en");
  // Keys absent from the entry, or of another kind, are empty.
  LmsDataForSend bare(vela::Json{{"idx", vela::Json::array()}});
  EXPECT_EQ(bare.idx, "");
  EXPECT_EQ(bare.getBaseDatas().get("stepidx", "?"), "");
}

TEST(LmsDataForSend, IntFieldsDropTheFractionAndStayInRange) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  const std::pair<double, int> cases[] = {
      {1.9, 1}, {-1.9, -1}, {0, 0}, {1e12, kMax}, {-1e12, kMin}, {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), kMax}, {-std::numeric_limits<double>::infinity(), kMin}};
  for (auto [in, out] : cases) EXPECT_EQ(LmsDataForSend::whole(in), out) << in;
}

TEST(LmsDataForSend, LastPageOnlyWhenThePageIsTheCount) {
  LmsDataForSend r(kEntry);
  EXPECT_FALSE(r.isLastPage());  // 0 of 0: nothing known yet
  r.setTotalpage(3);
  r.setPage(2);
  EXPECT_FALSE(r.isLastPage());
  r.setPage(3);
  EXPECT_TRUE(r.isLastPage());
}

class LmsSending : public AppHarness {
protected:
  std::vector<parlo::service::StoredRequest> records() { return server->db().requests(SampleService::LMS); }
};

TEST_F(LmsSending, AcceptedRecordIsTheOneAsSent) {
  app::LmsSender sender;
  sender.setURL(url(SampleService::LMS));
  std::vector<LmsDataForSend> accepted;
  int refused = 0;
  sender.onAccepted = [&](const LmsDataForSend& r) { accepted.push_back(r); };
  sender.onRefused = [&](const LmsDataForSend&, const std::string&) { ++refused; };
  LmsDataForSend r(kEntry);
  r.setPage(1);
  r.setTotalpage(4);
  r.setLearntime(2000);
  sender.send(r);
  r.setPage(2);  // changes after the send travel with no request
  sender.send(r);
  ASSERT_TRUE(rt().waitFor([&] { return accepted.size() == 2; })) << refused;
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(sender.unsent().empty());
  auto got = records();
  ASSERT_EQ(got.size(), 2u);
  std::vector<std::string> pages = {got[0].field("page"), got[1].field("page")};
  std::sort(pages.begin(), pages.end());
  EXPECT_EQ(pages, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(got[0].field("learntime"), "2000");
  EXPECT_EQ(got[0].field("idx"), "12");
}

struct RefusalCase {
  const char* name;
  const char* fault;      // the service's fault on the LMS path; empty: a refused port
  bool refusedByService;  // the service answered "01" (its message reaches the learner)
};

TEST_F(LmsSending, EveryOtherEndingKeepsTheRecordUntilItIsAccepted) {
  const RefusalCase cases[] = {
      {"return code 01", nullptr, true}, {"refused port", "", false},     {"status 500", "status=500", false},
      {"not JSON", "body=garbage", false}, {"dropped", "drop", false},    {"cut short", "body=truncated", false},
  };
  RefusingPort refusing;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    app::LmsSender sender;
    sender.setURL(c.fault && !*c.fault ? refusing.baseUrl() + SampleService::LMS : url(SampleService::LMS));
    if (c.fault && *c.fault) server->fault(SampleService::LMS, c.fault);
    std::vector<std::string> messages;
    int accepted = 0;
    sender.onAccepted = [&](const LmsDataForSend&) { ++accepted; };
    sender.onRefused = [&](const LmsDataForSend&, const std::string& m) { messages.push_back(m); };
    LmsDataForSend r(c.refusedByService ? vela::Json{{"stepidx", "1"}} : kEntry);  // no idx: the service says "01"
    sender.send(r);
    ASSERT_TRUE(rt().waitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(accepted, 0);
    ASSERT_EQ(sender.unsent().size(), 1u);
    EXPECT_EQ(messages[0], c.refusedByService ? "idx is required" : "");
    if (c.refusedByService) continue;
    // The fault is over: Retry sends the kept record, and it is accepted.
    server->service().clearFault(SampleService::LMS);
    sender.setURL(url(SampleService::LMS));
    sender.resendUnsent();
    ASSERT_TRUE(rt().waitFor([&] { return accepted == 1; }));
    EXPECT_TRUE(sender.unsent().empty());
  }
}

TEST_F(LmsSending, NoLmsPathKeepsTheRecord) {
  app::LmsSender sender;
  int refused = 0;
  sender.onRefused = [&](const LmsDataForSend&, const std::string&) { ++refused; };
  sender.send(LmsDataForSend(kEntry));
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(sender.unsent().size(), 1u);
}

class StudyScreenRecord : public LmsSending {
protected:
  void SetUp() override {
    LmsSending::SetUp();
    app::DI_Razudiza::URL_LMS = url(SampleService::LMS);
    // The record's rules without the page engine: the screen is not set up, so no book loads.
    view = rt::make<app::MainView>();
    view->addEventListener(app::MainView::EV_CLOSE, [this](rt::Event&) { events += "close "; }).release();
    view->addEventListener(app::MainView::EV_COMPLETE, [this](rt::Event&) { events += "complete "; }).release();
  }
  void TearDown() override {
    view.reset();
    app::DI_Razudiza::URL_LMS.clear();
    LmsSending::TearDown();
  }
  vela::Json reply() const {
    return {{"list", vela::Json::array({kEntry, {{"idx", 13}, {"stepidx", "4"}, {"courseidx", 8}, {"pickidx", "q"}}})}};
  }
  std::shared_ptr<app::MainView> view;
  std::string events;
};

TEST_F(StudyScreenRecord, RecordFollowsTheCurrentEntryAndTheLoadParameters) {
  EXPECT_FALSE(view->getDatasForResult());  // before any item
  view->_load(reply(), {{"clickidx", -1}, {"sessionid", "abc"}, {"lang", "ko"}});
  ASSERT_TRUE(view->getDatasForResult());
  EXPECT_EQ(view->getDatasForResult()->toString(), "idx=12&stepidx=3&courseidx=7.5&pickidx=p9&sessionid=abc&lang=ko");
  // Clip mode: the entry at the clip index; one past the end is taken as 0.
  view->_load(reply(), {{"clickidx", 1}, {"type", "p"}});
  EXPECT_TRUE(view->isClipMode());
  EXPECT_EQ(view->lmsData()->idx, "13");
  EXPECT_EQ(view->lmsData()->lang, "en");
  view->_load(reply(), {{"clickidx", 5}, {"type", "m"}});
  EXPECT_TRUE(view->isMustMode());
  EXPECT_EQ(view->lmsData()->idx, "12");
}

TEST_F(StudyScreenRecord, LastPageAcceptedClosesWithComplete) {
  view->_load(reply(), {{"clickidx", -1}});
  view->lmsData()->setTotalpage(3);
  view->lmsData()->setPage(2);
  view->sendData();
  ASSERT_TRUE(rt().waitFor([&] { return records().size() == 1 && view->lmsSender().sending() == 0; }));
  rt().advance(20);
  EXPECT_EQ(events, "");  // an earlier page's reply never closes the screen
  view->lmsData()->setPage(3);
  view->sendData();
  ASSERT_TRUE(rt().waitFor([&] { return !events.empty(); }));
  EXPECT_EQ(events, "close complete ");
}

TEST_F(StudyScreenRecord, ClipAndMustDoModeSendNothing) {
  for (const char* type : {"p", "m"}) {
    view->_load(reply(), {{"clickidx", 0}, {"type", type}});
    view->sendData();
  }
  rt().advance(100);
  EXPECT_EQ(view->lmsSender().sending(), 0u);
  EXPECT_TRUE(records().empty());
}

TEST_F(StudyScreenRecord, RefusedLastPageAsksToRetryAndRetrySends) {
  view->_load(reply(), {{"clickidx", -1}});
  view->lmsData()->setTotalpage(2);
  view->lmsData()->setPage(2);
  server->fault(SampleService::LMS, "status=503");
  view->sendData();
  view->sendData();  // two kept records, one message
  ASSERT_TRUE(rt().waitFor([&] { return view->lmsSender().unsent().size() == 2; }));
  ASSERT_EQ(dialogs->pending().size(), 1u);
  EXPECT_NE(shown.find("Your study record has not been saved. Please try again."), std::string::npos) << shown;
  EXPECT_NE(shown.find("Retry"), std::string::npos) << shown;
  EXPECT_EQ(events, "");
  server->service().clearFault(SampleService::LMS);
  ASSERT_TRUE(dialogs->answer("0"));
  ASSERT_TRUE(rt().waitFor([&] { return view->lmsSender().unsent().empty() && view->lmsSender().sending() == 0; }));
  EXPECT_EQ(events, "close complete ");  // once for the item, however many copies are accepted
}

}  // namespace
}  // namespace parlo::test
