/*
 * Lets a test play the recorder's part in a speaking page by hand. The fixture gives one shared
 * recorder to the loader before a page is built; speaking() then builds and plays the page, and
 * tryWith() sets a score, starts the element and sends the end of the try back through the
 * recorder's current UI. Outcomes are read in three places: the calls noted by the recorder, the
 * notices and events heard on the view box, and the states of the page's actions. Those states
 * persist between tries, so a test refreshes the actions before it looks for a second firing.
 */
#pragma once
// A speaking page for the speaking element's tests: the activity page kit with the action
// system, a scripted shared recorder (the callbacks are the test's to send), the view box's
// notices in order, and pages with a "zeto:record" and result actions.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/codexinterface/IRecorderExt.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordSmallUI.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLRecorderLoader.h"

namespace parlo::test {

// A recorder whose answers the test sets and whose calls it reads; the try's end is sent by
// the test (complete(), fail(), stopped()) to whoever is the recorder's owner then.
class ScriptedRecorder : public vela::IRecorderExt {
public:
  std::string version() const override { return "SCRIPTED"; }
  int resultCount() const override { return count; }
  BytesPtr pcmData() override { return pcm; }
  Json referenceData() const override { return nullptr; }
  std::shared_ptr<vela::IRecorderUI> ui() const override { return m_ui.lock(); }
  void setUi(const std::shared_ptr<vela::IRecorderUI>& u) override { m_ui = u; }
  int resultProc() override {
    calls.push_back("resultProc");
    return proc;
  }
  int getRecordResult() const override { return count; }
  int getResult() const override { return result; }
  Json getPitch() const override { return pitch; }
  Json getRefPitch() const override { return refPitch; }
  double getScore() const override { return score; }
  int setRefData(const RefData& d) override {
    // Only the first entry of the reference data decides the note: "setRefData ref" when it is
    // set, "setRefData none" when it is not.
    calls.push_back(std::string("setRefData ") + (d[0] ? "ref" : "none"));
    return 1;
  }
  int init(int type, int model, int time, int pause, int threshold, int gain, int rate) override {
    // The seven arguments are noted in parameter order with single spaces, so init(1, 2, 3, 4, 5,
    // 6, 7) reads "init 1 2 3 4 5 6 7".
    calls.push_back("init " + std::to_string(type) + " " + std::to_string(model) + " " + std::to_string(time) + " " +
                    std::to_string(pause) + " " + std::to_string(threshold) + " " + std::to_string(gain) + " " +
                    std::to_string(rate));
    return initResult;
  }
  int setVocab(const std::string& s) override {
    calls.push_back("setVocab " + s);
    // An empty vocabulary is refused, but its call has already been noted, as "setVocab " with the
    // trailing space.
    return s.empty() ? vela::RecorderUtil::SET_ERR_NONE_DIVIDER : 1;
  }
  void destory() override { calls.push_back("destory"); }
  void clear() override { calls.push_back("clear"); }
  int startMicRecording(int) override {
    calls.push_back("start");
    // The owner hears of the activation inside this call, before the start returns. Any
    // startResult other than 1 is returned without an activation, which is how a test plays a
    // failed start.
    if (startResult == 1)
      if (auto u = m_ui.lock()) u->recordActivated();
    return startResult;
  }
  // Stopping is only noted; the owner is not told until the test calls stopped().
  void stopMicRecording() override { calls.push_back("stop"); }
  Json getResultObject() const override { return resultObject; }

  void complete() {
    if (auto u = m_ui.lock()) u->recordCompleted();
  }
  void fail() {
    if (auto u = m_ui.lock()) u->recordError(0);
  }
  void stopped() {
    if (auto u = m_ui.lock()) u->recordStoped();
  }
  // Sets the next evaluation's score (and a one-result count).
  void scores(double s) {
    // The count, result and processing code go back to 1 as well, so a failure set for an earlier
    // try does not leak into this one. initResult and startResult keep what the test gave them.
    score = s;
    count = 1;
    result = 1;
    proc = 1;
    Json r = Json::object();
    r["result"] = {{"uttScore", s}};
    resultObject = r;
    pcm = std::make_shared<Bytes>(3200, 1);
  }
  // Entries are compared whole: callsOf("start") counts starts, but callsOf("init") finds nothing,
  // because init entries carry their arguments.
  int callsOf(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }

  // Each code starts at 1, the successful case; a test changes just the one whose failure it
  // wants.
  int initResult = 1, startResult = 1, proc = 1, count = 1, result = 1;
  double score = 0;
  Json pitch = Json::array(), refPitch = Json::array(), resultObject;
  BytesPtr pcm;
  std::vector<std::string> calls;

private:
  // Held weakly, so the recorder does not keep its owner alive. With no owner, or after it is
  // gone, complete(), fail() and stopped() do nothing.
  std::weak_ptr<vela::IRecorderUI> m_ui;
};

class RecordPageTest : public ActivityPageTest {
protected:
  void SetUp() override {
    // The base set-up comes first because the action manager below needs its stage.
    ActivityPageTest::SetUp();
    vela::registerCommandKinds();
    vela::ActionManager::initInstance(&runtime->stage());
    vela::VLRecord::clearPool();
    vela::VLConfig::recorderUI = vela::VLConfig::UI_SMALL;
    vela::VLConfig::redorderType = vela::VLRecord::TYPE_VOCU;
    vela::VLRecorderLoader::setRecorder(recorder);
    for (const char* type : {vela::VelaEvent::RECG_COMPLETED, vela::VLAlertEvent::VELA_ALERT})
      keys.push_back(viewBox.addEventListener(type, [this](rt::Event& e) {
        // An alert is noted with its code, for example "alert 3", and other notices by their type
        // alone, so countOf() can tell alerts apart.
        if (auto* a = dynamic_cast<vela::VLAlertEvent*>(&e)) notices.push_back("alert " + std::to_string(a->code));
        else notices.push_back(e.type());
      }));
  }
  void TearDown() override {
    // The page goes first, while the recorder and the action manager it may use still exist. The
    // base tear-down releases again and then finds no page left.
    release();
    vela::VLRecord::clearPool();
    vela::VLRecorderLoader::destroy();
    vela::VLRecorderLoader::setUi(nullptr);
    vela::VLRecorderLoader::setUploadURL("");
    vela::VLRecordSmallUI::resetShared();
    vela::ActionManager::releaseInstance();
    // These settings are static and outlive the fixture, so they are put back here, including
    // those that only a single test changes.
    vela::VLConfig::recorderUI = vela::VLConfig::UI_DEFAULT;
    vela::VLConfig::redorderType = vela::VLRecord::TYPE_TALSEN;
    vela::VLConfig::recorderAutoUpload = false;
    vela::VLConfig::myRecordVolume = 1;
    vela::VLConfig::recorderCntOfSuccess = -1;
    ActivityPageTest::TearDown();
  }

  // The activity JSON of a scored recording page; cfg is the recognition JSON's inside.
  static std::string activity(const std::string& cfg, const std::string& type = "rc",
                              const std::string& extra = "") {
    // The configuration travels as a string inside the outer JSON, so its quotes are escaped:
    // {"a":1} becomes {\"a\":1}.
    std::string quoted;
    for (char c : cfg) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    // extra lands after the closing quote of "data", so it must be empty or start with a comma, as
    // in ,"key":1.
    return R"({"activity_type":")" + type + R"(","activity-sub-type":"recognize","correct-action":"ok",)"
           R"("middle-action":"mid","wrong-action":"bad","data":")" + quoted + "\"" + extra + "}";
  }
  // The page's result actions (fired by "event") and the speaking element.
  static std::string children(const std::string& recordAttrs = "") {
    // The ids "ok", "mid" and "bad" must match the correct, middle and wrong actions named in
    // activity(). "done" is not named there; a test that needs it refers to it through extra.
    return R"(<zeto:bgbox id='acts' data-action='[{"type":"nextpage","trigger":"event","unic":"ok","repeat":0},)"
           R"({"type":"nextpage","trigger":"event","unic":"mid","repeat":0},)"
           R"({"type":"nextpage","trigger":"event","unic":"bad","repeat":0},)"
           R"({"type":"nextpage","trigger":"event","unic":"done","repeat":0}]' style='width:10px;height:10px'/>)"
           "<zeto:record id='activity_record' style='width:120px;height:120px' " + recordAttrs + "/>";
  }
  // The speaking element's own actions, one per recorder trigger (each action's unic is its
  // trigger).
  static std::string triggerActions() {
    std::string list;
    for (const char* t : {"record_ready", "record_recording", "record_start", "record_success", "record_stop",
                          "record_error"})
      list += std::string(list.empty() ? "" : ",") + R"({"type":"nextpage","trigger":")" + t + R"(","unic":")" + t +
              R"(","repeat":0})";
    return "data-action='[" + list + "]'";
  }
  vela::VLRecord* speaking(const std::string& cfg, const std::string& type = "rc", const std::string& extra = "") {
    // A failed set-up gives null, with the reason in error, whereas a page without the element
    // makes child() throw.
    vela::VLPage* p = build(activity(cfg, type, extra), children());
    if (!p) return nullptr;
    p->playElement(false);
    runtime->stepFrames(2);
    return &child<vela::VLRecord>("activity_record");
  }
  bool fired(const char* unic) {
    vela::Action* a = m_page ? m_page->actionManager()->getActionByUnic(unic) : nullptr;
    // The comparison also accepts states beyond STARTED, so an action that has moved on still
    // counts as fired until it is refreshed. An unknown id gives false.
    return a && a->state() >= vela::LoadState::STARTED;
  }
  // The element's own actions ready to fire again.
  static void refreshOwn(vela::VLRecord& r) {
    for (const auto& a : r.actions()) a->refresh();
  }
  void refreshAll() {
    for (const char* u : {"ok", "mid", "bad", "done"})
      if (auto* a = m_page->actionManager()->getActionByUnic(u)) a->refresh();
  }
  // One evaluated try with this score, the copy on the next frame included.
  void tryWith(vela::VLRecord& r, double score) {
    // The score must be in place before the completion, since the owner may read it during that
    // call. The start comes before it so that the element can be the recorder's owner by then.
    recorder->scores(score);
    r.startRecord(nullptr);
    recorder->complete();
    runtime->stepFrames(2);
  }
  int countOf(const std::string& entry) const { return int(std::count(notices.begin(), notices.end(), entry)); }
  // Matches the whole type, so "user_input_start" events are not counted as answers.
  int answers() const { return int(std::count(events.begin(), events.end(), "user_input")); }

  std::shared_ptr<ScriptedRecorder> recorder = std::make_shared<ScriptedRecorder>();
  std::vector<std::string> notices;
};

}  // namespace parlo::test
