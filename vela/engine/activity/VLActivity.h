#pragma once
// VLActivity: a page's activity model. It keeps the page's "data-activity" object (shared
// with the page) and answers typed questions about it, keeps the learner's answer inside the
// same object, decides whether the learner may act now (the input gate), runs the
// memory-game preview after the guide audio, and builds the page's user-input record.
//
// Only the page, holding the private key the model was made with, may store answers or
// close input. Held by shared_ptr: the preview's deferred steps keep a weak reference.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Runtime.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/activity/VLUserInput.h"
#include "rt/core/Connection.h"

namespace vela {

// The result of reading a "data-activity" text: the object, or an error.
struct VLActivityRead {
  std::shared_ptr<Json> data;  // a JSON object; null on error
  std::string error;
  bool ok() const { return data != nullptr; }
};

class VLActivity : public std::enable_shared_from_this<VLActivity> {
public:
  // Activity type codes ("activity_type").
  static constexpr const char* TYPE_MULTIPLE_CHOICE = "mc";
  static constexpr const char* TYPE_SA = "sa";
  static constexpr const char* TYPE_LINE = "ln";
  static constexpr const char* TYPE_PUZZLE = "pz";
  static constexpr const char* TYPE_READ = "rd";
  static constexpr const char* TYPE_DRAWING = "dw";
  static constexpr const char* TYPE_RECORD = "rc";
  static constexpr const char* TYPE_MULTIMEDIA = "mm";
  static constexpr const char* TYPE_ETC = "et";
  static constexpr const char* TYPE_TITLE_PAGE = "tp";
  static constexpr const char* TYPE_DICTIONARY = "dt";
  static constexpr const char* TYPE_RESULT = "re";
  static constexpr const char* TYPE_PORTFOLIO = "pf";
  static constexpr const char* TYPE_FIND_WORD = "fw";
  static constexpr const char* TYPE_MAKE_STROY = "ms";
  static constexpr const char* TYPE_MEMORY_GAME = "mg";
  static constexpr const char* TYPE_TYPING = "ty";
  static constexpr const char* TYPE_TALK = "tk";
  static constexpr const char* TYPE_ROLE_PLAY = "rp";
  static constexpr const char* TYPE_FREE_TALK = "ft";
  // Sub types ("activity-sub-type").
  static constexpr const char* SUB_TYPE_WORD = "word";
  static constexpr const char* SUB_TYPE_ETC = "etc";
  static constexpr const char* SUB_TYPE_RECOGNIZE = "recognize";
  static constexpr const char* SUB_TYPE_RECORD = "record";
  // Result views ("activity_result_view").
  static constexpr const char* RESULT_NOW = "now";
  static constexpr const char* RESULT_CONFIRM = "confirm";
  static constexpr const char* RESULT_SUBMIT = "submit";
  static constexpr const char* EFFECT_ARROW = "arrow";
  static constexpr std::int32_t ERR_CODE = -12390;
  static constexpr int VERSION = 1;
  static constexpr const char* DIV_TEMPLATE = "template";
  static constexpr const char* DIV_ACTIVITY = "activity";
  // Choice icon types ("mc_icon").
  static constexpr const char* MC_ICON_CHECK = "mc-icon-type-check";
  static constexpr const char* MC_ICON_O = "mc-icon-type-o";
  static constexpr const char* MC_ICON_OX = "mc-icon-type-ox";

  // Limits of a "data-activity" text: its size and its nesting.
  static constexpr std::size_t MAX_DATA_SIZE = 4u << 20;
  static constexpr int MAX_DATA_DEPTH = StrUtil::MAX_JSON_DEPTH;

  // Reads a "data-activity" text: a JSON object within the limits, else an error.
  static VLActivityRead readData(std::string_view text);

  // data: the page's activity object (anything but an object counts as an empty one);
  // idx: the page's activity index; key: the page's private key.
  VLActivity(std::shared_ptr<Json> data, std::int32_t idx, std::string key);
  ~VLActivity();
  VLActivity(const VLActivity&) = delete;
  VLActivity& operator=(const VLActivity&) = delete;

  // --- typed reads
  const Json& type() const;
  std::string typeCode() const;
  const Json& result_view() const;
  const Json& correct_action() const;
  const Json& middle_action() const;
  const Json& wrong_action() const;
  const Json& recg_data() const;
  std::uint32_t limit_top() const;
  std::uint32_t limit_middle() const;
  bool userInputDelay() const;
  bool view_correct() const;
  std::int32_t mc_correct_color() const;
  std::string mcIconType() const;
  double point() const;
  std::int32_t lineColor() const;
  std::int32_t lineThick() const;
  // The correct option numbers of a multiple-choice "correct-answer", sorted.
  static Json mcCorrects(const Json& raw);
  // Multiple choice: the choice numbers as text ("" / "3" / "[1,3]"); else as stored.
  Json correct_answer() const;
  void setCorrect_answer(const std::string& text);
  void setPz_src_data(const std::vector<std::string>& pieces);
  // "correct-answer" as a list: the list itself, or its text read as a JSON array; empty otherwise.
  Json getCorrects() const;
  static std::string getChoiceAction(const VLActivity& activity, std::int32_t index);
  static std::string getUnChoiceAction(const VLActivity& activity, std::int32_t index);
  const Json& recgRefData();
  // The "xml" of the reference entry whose sentence matches, both sides normalised by
  // toRecgStr (the speaking element's sentence normaliser).
  std::optional<std::string> getTextRefData(std::string_view sentence,
                                            const std::function<std::string(std::string_view)>& toRecgStr);
  // [long, short] pairs, or null when the page has none.
  const Json& contractions();
  void setContractions(const Json& pairs);
  // Any key of the object; null when absent.
  const Json& getValue(std::string_view key) const;
  // A script engine's truthiness of a stored value: true, a non-zero number, a non-empty
  // text, any list or object.
  static bool truthy(const Json& v);
  std::shared_ptr<VLActivityData> getDataById(const std::string& id) const;
  std::shared_ptr<VLActivityGroup> getGroupById(const std::string& id) const;
  const std::vector<std::shared_ptr<VLActivityGroup>>& groups() const { return m_groups; }

  // --- links to embedded pages
  void setBaseBody(IActivitySlot& slot);
  const Json* getLinkActivitie(const std::string& unic);

  std::int32_t idx() const { return m_idx; }
  std::int32_t script_seq() const { return m_scriptSeq; }
  void setScript_seq(std::int32_t seq) { m_scriptSeq = seq; }
  void setInputObj(std::shared_ptr<VLUserInput> record) { m_inputObj = std::move(record); }
  const std::shared_ptr<VLUserInput>& inputObj() const { return m_inputObj; }

  // --- guide players and the memory-game preview
  void addGuidePlayer(std::weak_ptr<IGuidePlayer> player);
  bool haveGuidePlayer() const;
  std::shared_ptr<IGuideAudio> guideAudio() const { return m_guideAudio.lock(); }
  void setGuideAudio(std::shared_ptr<IGuideAudio> audio);
  enum class Preview { Idle, Waiting, Showing, Timed };
  Preview previewState() const { return m_preview; }

  // --- the answer
  bool canUserInput() const;
  bool canUserInput_org() const { return m_input; }
  const Json& user_inputs() const;
  bool user_isCorrect() const;
  bool user_isAll() const;
  double user_point() const;
  void disableUserInput(const std::string& key);
  void setUserInputAll();
  void userInputAnswer(const std::string& text, bool isCorrect, bool isAll, double point, const std::string& key,
                       bool isUnknown = false);
  Json lastUserInput() const;
  Json userInputCache() const;
  void gotoBegin();
  void unload();
  std::string toString() const;

private:
  std::string subType() const;
  Json& links();
  void armPreview();
  void stopListening();
  void cancelTimeout();
  void onGuideCompleted();
  void checkCards();
  void onPreviewTimeout();
  std::vector<std::shared_ptr<IMemoryCard>> memoryCards() const;
  Json makeRecord(const VLAnswer& answer) const;

  std::shared_ptr<Json> m_data;
  std::int32_t m_idx;
  std::string m_key;
  std::int32_t m_scriptSeq = -1;
  std::vector<std::shared_ptr<VLActivityGroup>> m_groups;
  std::vector<std::weak_ptr<IGuidePlayer>> m_guidePlayers;
  std::weak_ptr<IGuideAudio> m_guideAudio;
  std::weak_ptr<rt::EventDispatcher> m_listenedPlayer;
  bool m_input = true;
  Preview m_preview = Preview::Idle;
  rt::Runtime::TaskId m_timeout = 0;
  std::shared_ptr<VLUserInput> m_inputObj;
  VLAnswer m_cache;
  bool m_firstTaken = false;
  std::optional<Json> m_refData;
  std::optional<Json> m_contractions;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
