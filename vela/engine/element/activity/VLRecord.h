#pragma once
// VLRecord: the speaking element ("zeto:record"). The learner records one sentence; the shared
// recorder (VLRecorderLoader) evaluates it while this element claims it; the score falls into a
// band that fires the page's correct, middle or wrong action; tries are counted against a limit,
// the page is answered, the recording is copied, uploaded and can be played back, and the shell
// reads the result object. Its skin (IRecorderComp) holds and shows its state.
//
// Only the claimant (VLRecorderLoader::ui) touches the recorder or hears it; other speaking
// elements alive on preloaded pages stay inert until they claim it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Geom.h"
#include "rt/core/Runtime.h"
#include "vela/codexinterface/IRecorderOwner.h"
#include "vela/engine/element/activity/IRecorderComp.h"
#include "vela/engine/element/activity/IRecorderElement.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/recorder/VLRecordKind.h"

namespace rt {
class HttpRequest;
class Resampler;
class Sound;
class SoundChannel;
class SampleDataEvent;
}  // namespace rt

namespace vela {

class Action;
class MPRBase;
class VLActivity;
class VLPage;

class VLRecord final : public VLPooled<VLRecord, VLComponent>,
                       public VLRecordKind,
                       public IRecorderOwner,
                       public IRecorderElement,
                       public IPageRecorder,
                       public IPageRecordResult {
public:
  static constexpr const char* TAG = "zeto:record";
  static constexpr const char* STATE_READY = "ready";
  static constexpr const char* STATE_RECORD_INIT = "recordInit";
  static constexpr const char* STATE_RECORDING = "recording";
  static constexpr const char* STATE_RECORDED = "recorded";
  static constexpr const char* STATE_PLAYING = "playing";
  static constexpr const char* STATE_PAUSED = "paused";
  static constexpr const char* STATE_RECORD_ERROR = "recordError";
  static constexpr const char* STATE_ERROR = "error";
  static constexpr const char* STATE_TRY_AGAIN = "try again";
  static constexpr const char* STATE_UPLOADING = "uploading";
  static constexpr const char* STATE_LOADING = "loading";
  // A stored recording larger than this is not downloaded.
  static constexpr std::size_t MAX_DOWNLOAD_BYTES = 32u << 20;
  static constexpr int REPLAY_DELAY_MS = 500;

  // The skin made for an element whose configuration asks for a skin that this build does
  // not have yet, or the page-element skin: none falls back to the small skin (with a trace).
  enum class Skin { Small, Pitch, Common, Custom };
  using SkinMaker = std::function<std::shared_ptr<IRecorderComp>(VLRecord& element, Skin kind)>;
  static void setSkinMaker(Skin kind, SkinMaker maker);
  // Drops the idle elements of the pool: each element keeps the skins it was made with, so
  // after a change of the skin settings the next elements are made afresh.
  static void clearPool() { freeList().clear(); }

  // The dialogue lines and the free text area the element uses on talk and portfolio pages.
  struct PageParts {
    // The index of the line the page's dialogue plays and its number of lines; none without one.
    std::function<std::optional<std::pair<int, int>>(VLPage& page)> talkProgress;
    // The text of an input area by id at any depth of the page; none without one.
    std::function<std::optional<std::string>(VLPage& page, const std::string& id)> areaText;
    std::function<void(VLPage& page, const std::string& id, const std::string& text)> setAreaText;
  };
  static PageParts& pageParts();
  // The player of a question media element (the page's question audio or video); the media
  // elements install it. Without it the page has no question media to replay.
  static void setQuestionPlayerOf(std::function<MPRBase*(VLElement& media)> fn);

  VLRecord();
  ~VLRecord() override;

  // --- sentences
  static std::string toRecgStr(std::string_view text);
  static std::string toRecgSearch(std::string_view text);

  // --- element life cycle
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void playElement(bool flag) override;
  void pauseElement() override;
  void initElement() override;
  void returnMe() override;

  // --- IRecorderElement
  const std::vector<std::shared_ptr<Action>>& actions() const override { return VLElement::actions(); }
  VLElement* ownerPage() const override { return VLElement::ownerPage(); }
  VLElementEtcInfo* etcInfo() const override { return VLElement::etcInfo(); }
  VLElementGeom* geom() const override { return VLElement::geom(); }
  int recordType() const override { return m_recordType; }
  std::uint32_t cntOfSuccess() const override { return m_cntOfSuccess; }
  std::uint32_t cntOfSuccess_limit() const override;
  int resultCnt() const override { return m_resultCnt; }
  int scorePos() const override { return m_scorePos; }
  void setDatas(const std::string& text) override { m_datas = toRecgStr(text); }
  const std::string& datas() const { return m_datas; }
  void playClick(rt::Event* e) override;
  void stopClick(rt::Event* e) override;
  void startRecord(rt::Event* e) override;
  void stopAndClearSound() override;
  void drawGraph(const Json& learner, const Json& reference) override;
  // A graph area's unscaled width and height: measured the first time the area is asked for and
  // remembered with the area while it lives, so that later drawings (by any element) and the
  // skins' play-time line use the area's own size, not that of the curves drawn into it.
  static rt::Point graphAreaSize(rt::Sprite& area);
  double getPlayPosition() const override;
  void setPlayPositon(double fraction) override;
  void save() override;
  void setFunctions(CompleteFn complete, Fn start, Fn end) override;
  void setRecgInfo(const Json& info) override { m_recgInfo = info; }
  IRecorder::BytesPtr pcmData() const override { return m_pcmData; }

  // --- the recorder's callbacks (only the claimant hears them) and the upload outcome
  void recordCompleted() override;
  void recordError(int code) override;
  void recordStoped() override;
  void recordActivated() override;
  // The pitch recorder tells the element just before it evaluates.
  void recordCompleting() override;
  void uploadProgress(double fraction) override;
  void uploadComplete() override;
  void uploadError() override;
  std::uint64_t ownerUse() const override { return m_use; }

  // --- the page's views
  void setSentenceData(const std::string& sentence) override { setDatas(sentence); }
  void setDisplayInfo(const Json& info) override { setRecgInfo(info); }
  std::optional<Json> getResultObject() const override;
  // The host result's functions ("fnPlayRecord", "fnPlayRef", "fnInitRecorder",
  // "fnStartRecorder", "fnGotoNext"); a key set by recgInfo to a function of its own wins.
  void setResultFunction(const std::string& key, std::function<void()> fn) { m_resultFns[key] = std::move(fn); }
  bool callResultFunction(const std::string& key);
  // A stored portfolio entry: title and text into the page's fields, the recording from url
  // (http or https only).
  void loadData(const std::string& title, const std::string& text, const std::string& url);
  // The recording as a file offered in the save dialog (the debug export; see onDoubleClick).
  void exportRecording();
  // Makes ahead, one clip for each unit of budget, what its skin draws with when it comes on
  // stage (a neighbour's element, in frames with no turn); true when nothing is left.
  bool prepareAhead(int& budget) const { return !m_skin || m_skin->prepareAhead(budget); }

  // --- queries
  IRecorderComp* skin() const { return m_skin; }
  std::string recorderState() const { return m_skin ? m_skin->state() : STATE_LOADING; }
  bool ownsRecorder() const;
  bool isRecording() const { return m_isRecording; }
  int curScore() const { return m_curScore; }
  int maxScore() const { return m_maxScore; }
  int modelType() const { return m_modelType; }
  int timeOver() const { return m_timeOver; }
  int threshold() const { return m_threshold; }
  bool autoPlay() const { return m_autoPlay; }
  bool isSuccessOnly() const { return m_isSuccess; }
  const std::string& successAction() const { return m_successAction; }
  std::uint32_t questionPlayCnt() const { return m_questionPlayCnt; }
  std::uint32_t userPlayCnt() const { return m_userPlayCnt; }
  std::uint32_t questionPlayCnt_limit() const;
  std::uint32_t userPlayCnt_limit() const;
  // Length of the held recording in ms (16-bit at 16 kHz: bytes / 32; float at 22.05 kHz:
  // bytes / 88.2).
  double duration() const;
  bool evaluates() const { return m_recordType == 0; }
  // Sample formats of the held recording.
  bool holds16Bit() const;
  // The generated sound of the playback (none between plays), for the host and tests.
  rt::Sound* playbackSound() const { return m_sound.get(); }

  static const std::string& errMic();
  static const std::string& errRecg();

private:
  // set-up
  void readConfig(VLActivity* activity);
  int _initRecorder();
  void _initRef(const std::string& sentence);
  void claim();
  void release();
  void _setState(const std::string& state, const std::string& message = "", bool fire = true);
  void useSkin(std::shared_ptr<IRecorderComp> skin);
  std::shared_ptr<VLRecord> self();
  void onAdded(rt::Event&);
  void onRemoved(rt::Event&);
  void armAutoPlay();
  void disarmAutoPlay();
  VLPage* page() const;
  VLActivity* activity() const;
  std::string activityType() const;
  bool pageAcceptsInput() const;
  // try
  void _startRecord();
  void endTry();
  void _setPortFolieEditable(bool starting);
  void _treateSuccess(int resultCount);
  void _treatError();
  void _copyPCMData();
  void scheduleCopy();
  bool limitReached() const;
  int topPoint() const;
  int middlePoint() const;
  Action* pageAction(const Json& unic) const;
  void fire(Action* a);
  void notice(unsigned code, bool always = false);
  bool cancelableNotice(unsigned code);
  void recgCompleted();
  void callEnd();
  void callComplete();
  // replays
  void startReplayTimer();
  void stopReplayTimer();
  void onReplayTimer();
  bool replayAllowed() const;
  rt::EventDispatcher* questionPlayer() const;
  VLElement* questionMedia() const;
  void onQuestionCompleted(rt::Event& e);
  void onDoubleClick(rt::Event&);
  // playback
  void fillSamples(rt::SampleDataEvent& e);
  void onPlayEnd(rt::Event&);
  void startChannel();
  void stopChannel();

  static std::string pcmName(int score, const std::string& sentence, int model, int timeOver, int pause, int threshold,
                             int top, int middle);

  IRecorderComp* m_skin = nullptr;
  std::shared_ptr<IRecorderComp> m_comp_def, m_comp_custom;
  Skin m_defKind = Skin::Small;  // the default skin's kind, as the settings were when the element was made
  int m_recordType = 1;
  std::string m_datas;
  int m_modelType = 7, m_timeOver = 1000, m_threshold = 0;
  bool m_autoPlay = false;
  std::uint32_t m_cntOfSuccess = 0, m_myCntOfSuccess_limit = 0;
  bool m_isSuccess = false;
  std::string m_successAction;
  int m_scorePos = -1, m_curScore = -1, m_maxScore = 0, m_resultCnt = 0;
  bool m_isRecording = false, m_initedRecorder = false;
  IRecorder::BytesPtr m_pcmData;
  std::uint32_t m_questionPlayCnt = 0, m_questionPlayCnt_limit = 0, m_userPlayCnt = 0, m_userPlayCnt_limit = 0;
  rt::Runtime::TaskId m_timer = 0;
  std::shared_ptr<rt::Sound> m_sound;
  std::shared_ptr<rt::SoundChannel> m_channel;
  std::unique_ptr<rt::Resampler> m_resampler;
  std::size_t m_phase = 0;
  double m_startPosition = 0, m_duration = 0;
  bool m_playing16 = false;
  CompleteFn m_completeFnc;
  Fn m_startFnc, m_endFnc;
  Json m_recgInfo;
  bool m_isPortFolioEditable = true;
  bool m_isPCMLoading = false;
  int m_cntOfClick = -1;
  bool m_exportByDoubleClick = false;
  std::uint64_t m_use = 1;
  bool m_viewGraph = true, m_startCounter = false;
  std::map<std::string, std::function<void()>> m_resultFns;
  rt::Connection m_autoPlayHook, m_questionHook, m_channelHook, m_sampleHook;
  rt::EventDispatcher* m_questionSource = nullptr;
  rt::Connections m_stageHooks;
  std::shared_ptr<rt::HttpRequest> m_transferReq;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vela
