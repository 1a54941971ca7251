/*
 * Keeps a group's own id and src next to shared pointers to its items, which the constructor
 * builds and the lookups search by id or type. Lookups compare whole strings, which matters
 * because several of the id constants begin with the text of another one. Copying a group copies
 * the pointers, so both copies work on the same items while id and src are separate.
 */
#pragma once
// VLActivityGroup: one group of an activity's "groups": its id, its free "src" and its items,
// with the well-known ids by which the engine finds elements and groups.
#include <memory>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/activity/VLActivityData.h"

namespace vela {

class VLActivityGroup {
public:
  static constexpr const char* ID_CONFIRM_BTN = "activity_confirm_btn";
  static constexpr const char* ID_UNKNOWN_BTN = "activity_unknown_btn";
  static constexpr const char* ID_RESET_BTN = "activity_reset_btn";
  static constexpr const char* ID_CLOSE_BTN = "activity_close_btn";
  static constexpr const char* ID_COMPLETE_BTN = "activity_complete_btn";
  static constexpr const char* ID_STARTSTOP_BTN = "activity_startstop_btn";
  static constexpr const char* ID_SAVE_BTN = "activity_save_btn";
  static constexpr const char* ID_EXPLANATION_CLOSE_BTN = "activity_explanation_close_btn";
  static constexpr const char* ID_TIMER = "activity_timer";
  static constexpr const char* ID_EXPLANATION = "activity_explanation";
  static constexpr const char* ID_GUIDE = "activity_guide";
  // Also the start of "activity_question_num", so a prefix test would take one for the other.
  static constexpr const char* ID_QUESTION = "activity_question";
  static constexpr const char* ID_OPTION = "activity_option";
  static constexpr const char* ID_SUB_QUESTION = "activity_sub_question";
  static constexpr const char* ID_MULTIPLE_CHOICE = "activity_mc";
  // What gets compared is the text, not the constant's name: a changed text no longer matches
  // content that carries the old one.
  static constexpr const char* ID_MAKE_STROY = "activity_ms";
  static constexpr const char* ID_MEMORY_GAME = "activity_mg";
  static constexpr const char* ID_TYPING = "activity_ty";
  // Also the start of "activity_save_btn"; compare the whole id.
  static constexpr const char* ID_SA = "activity_sa";
  static constexpr const char* ID_LINE = "activity_ln";
  static constexpr const char* ID_PUZZLE_SRC = "activity_puzzle_src";
  static constexpr const char* ID_PUZZLE_TGT = "activity_puzzle_tgt";
  static constexpr const char* ID_PUZZLE_SRC_BOX = "activity_puzzle_src_box";
  static constexpr const char* ID_READ = "activity_read";
  static constexpr const char* ID_DRAWING = "activity_drawing";
  static constexpr const char* ID_RECORD = "activity_record";
  static constexpr const char* ID_MULTIMEDIA = "activity_multimedia";
  static constexpr const char* ID_ETC = "activity_etc";
  static constexpr const char* ID_KEYBOARD = "activity_keyboard";
  static constexpr const char* ID_HELPER = "activity_helper";
  static constexpr const char* ID_RESULTBOX = "activity_resultbox";
  static constexpr const char* ID_TEXTAREA = "activity_textarea";
  static constexpr const char* ID_SUBJECT = "activity_subject";
  static constexpr const char* ID_SCRIPT_BOX = "activity_script_box";
  static constexpr const char* ID_POPUP_BUTTON = "activity_popup_button";
  static constexpr const char* ID_QUESTION_NUM = "activity_question_num";
  // From here on the texts start with "id_" instead of "activity_", so a test for the "activity_"
  // prefix misses them.
  static constexpr const char* ID_PLUGIN = "id_plugin";
  static constexpr const char* ID_MC_MASK = "id_mc_mask";
  static constexpr const char* ID_MC_ARROW = "id_mc_arrow";
  static constexpr const char* ID_TALK_SCRIPT = "id_talk_script";
  static constexpr const char* ID_BTN_ALL = "id_btn_all";
  // Also the start of "id_btn_all".
  static constexpr const char* ID_BTN_A = "id_btn_a";
  static constexpr const char* ID_BTN_B = "id_btn_b";
  static constexpr const char* ID_BTN_SCRIPT_TOGGLE = "id_btn_script_toggle";
  static constexpr const char* ID_BTN_PLAY_TOGGLE = "id_btn_play_toggle";
  static constexpr const char* ID_BTN_NEXT_SCRIPT = "id_btn_next_script";

  // group is one entry of "groups"; anything but an object reads as an empty group, and a
  // "data" that is not an array gives no items.
  explicit VLActivityGroup(const Json& group);

  std::string id() const { return m_id; }
  // Null when the group had no "src".
  const Json& src() const { return m_src; }
  // Replaces the group's own copy; the JSON the group was built from keeps its value.
  void setSrc(Json src) { m_src = std::move(src); }
  // The item types in item order.
  std::vector<std::string> types() const;
  // The list is read-only but the items are not: a setSrc through one of these pointers is seen by
  // every holder of that item.
  const std::vector<std::shared_ptr<VLActivityData>>& datas() const { return m_datas; }
  std::shared_ptr<VLActivityData> getDataById(const std::string& id) const;
  std::shared_ptr<VLActivityData> getDataByType(const std::string& type) const;

private:
  std::string m_id;
  Json m_src;
  // Same positions as in the "data" array, since an entry that is not an object still takes its
  // place as an empty item.
  std::vector<std::shared_ptr<VLActivityData>> m_datas;
};

}  // namespace vela
