/*
 * Gives each key the engine looks up in content a single compile-time spelling, so code that reads
 * or writes the same attribute shares one text. The class has no state, no methods and no order of
 * use. Three spelling styles sit side by side: hyphens mainly for element attributes, underscores
 * mainly for activity and record keys, and camel case in some media attributes. A key in the wrong
 * style still compiles and simply matches nothing, so go by a constant's text and not by its name.
 */
#pragma once
// VLAttr: the names under which the engine reads content: attributes of content elements, of
// the book document's root and its page entries, and keys of the activity JSON and records.
// The texts are the content format's own (misspellings included) and compared exactly.

namespace vela {

// Static constexpr members are implicitly inline, so many source files can include this header
// without a separate definition. Each member is a plain pointer to a literal that lives for the
// whole run. Using == on two such pointers compares addresses, so compare through std::string_view
// or strcmp.
class VLAttr {
public:
  // General element attributes
  static constexpr const char* STYLE = "style";
  static constexpr const char* NAME = "name";
  static constexpr const char* TITLE = "title";
  static constexpr const char* CLASS = "class";
  // Has no "data-" prefix, unlike the picture keys that follow, so these names cannot be put
  // together by one common rule.
  static constexpr const char* BACK_SRC = "back-src";
  // The over, down and disable keys line up by name with VLConstant's BTN_OVER (1), BTN_DOWN (2)
  // and BTN_DISABLE (3). The "-on" keys line up with states 4 to 7 in the same way.
  static constexpr const char* DATA_SRC_OVER = "data-src-over";
  static constexpr const char* DATA_SRC_DOWN = "data-src-down";
  // Spelled "diasble" here but "disable" in DATA_SRC_ON_DISABLE, so neither key can be derived
  // from the other by adding or dropping "-on". Changing the letters would stop content that uses
  // this spelling from matching.
  static constexpr const char* DATA_SRC_DISABLE = "data-src-diasble";
  static constexpr const char* DATA_SRC_ON = "data-src-on";
  static constexpr const char* DATA_SRC_ON_OVER = "data-src-on-over";
  static constexpr const char* DATA_SRC_ON_DOWN = "data-src-on-down";
  static constexpr const char* DATA_SRC_ON_DISABLE = "data-src-on-disable";
  static constexpr const char* HREF = "href";
  static constexpr const char* TARGET = "target";
  static constexpr const char* TABINDEX = "tabindex";
  static constexpr const char* TYPE = "type";
  // XMLUtil::getXMLByID searches on the same attribute and returns the first hit in document
  // order, so of two elements with one id the later is not reached that way.
  static constexpr const char* ID = "id";
  static constexpr const char* SRC = "src";
  static constexpr const char* CONTRACTIONS = "contractions";
  static constexpr const char* VERSION = "version";
  // Answers and answer actions
  static constexpr const char* GROUPS = "groups";
  static constexpr const char* CORRECT_ANSWER = "correct-answer";
  static constexpr const char* MIDDLE_ACTION = "middle-action";
  static constexpr const char* SUCCESS_ACTION = "success-action";
  // Plural, as is UNCHOICE_ACTIONS, while the middle, success, correct and wrong keys end in the
  // singular "-action".
  static constexpr const char* CHOICE_ACTIONS = "choice-actions";
  static constexpr const char* UNCHOICE_ACTIONS = "unchoice-actions";
  static constexpr const char* CORRECT_ACTION = "correct-action";
  static constexpr const char* WRONG_ACTION = "wrong-action";
  // Answer-box looks
  static constexpr const char* BOX_BG_COLOR = "box-bg-color";
  static constexpr const char* BOX_BG_ALPHA = "box-bg-alpha";
  static constexpr const char* LINE_COLOR = "line-color";
  static constexpr const char* LINE_THICK = "line-thick";
  // The four "-normal" keys repeat the four box and line keys above with a suffix. "box-bg-color"
  // and "box-bg-color-normal" are separate attributes, and a prefix search would confuse them.
  static constexpr const char* BOX_BG_COLOR_NORMAL = "box-bg-color-normal";
  static constexpr const char* BOX_BG_ALPHA_NORMAL = "box-bg-alpha-normal";
  static constexpr const char* LINE_COLOR_NORMAL = "line-color-normal";
  static constexpr const char* LINE_THICK_NORMAL = "line-thick-normal";
  static constexpr const char* NORMAL_FOCUS_SAME = "normal-focus-same";
  // Find-the-word and check limits
  static constexpr const char* FW_BG_COLOR = "fw_bg_color";
  static constexpr const char* FW_FONT_COLOR = "fw_font_color";
  static constexpr const char* FW_FONT_SIZE = "fw_font_size";
  static constexpr const char* FW_LIMIT = "fw_limit";
  static constexpr const char* QZ_CHECK_LIMIT = "qz_check_limit";
  static constexpr const char* QZ_CHECK_LIMIT_CNT = "qz_check_limit_cnt";
  // Sounds, correct-answer display and puzzles
  static constexpr const char* PUZZLE_COMPLETE = "puzzle-complete";
  // The two sound keys use underscores, but "correct-color" just below goes back to hyphens, so
  // the separator cannot be inferred from the "correct" family.
  static constexpr const char* CORRECT_SOUND = "correct_sound";
  static constexpr const char* WRONG_SOUND = "wrong_sound";
  static constexpr const char* CORRECT_COLOR = "correct-color";
  // The text writes "position" in full, and CORRECT_POS_GAP extends it to "correct-position-gap";
  // searching content for "correct-pos" alone still finds both.
  static constexpr const char* CORRECT_POS = "correct-position";
  static constexpr const char* PUZZLE_HIDE_BG = "puzzle-hide-bg";
  static constexpr const char* PUZZLE_SAME_BOUND = "puzzle-same-bound";
  static constexpr const char* PUZZLE_SAME_WIDTH = "puzzle-same-width";
  static constexpr const char* CORRECT_POS_GAP = "correct-position-gap";
  // Rizaderi
  static constexpr const char* LIMIT_TOP = "limit_top";
  static constexpr const char* LIMIT_MIDDLE = "limit_middle";
  // Only a key, not a value: VLConfig has its own similarly named settings, such as
  // recorderTimeOver and recorderThreshold, which start at -1 and return to it in unload().
  static constexpr const char* RECORD_TIME_OVER = "record_time_over";
  static constexpr const char* RECORD_THRESHOLD = "record_threshold";
  static constexpr const char* RECORD_MODEL = "record_model";
  static constexpr const char* RECORD_IS_SUCCESS = "record_is_success";
  static constexpr const char* RECORD_VIEW_GRAPH = "record_view_graph";
  // Differs from RECORD_PLAY_U_COUNT by one letter, so swapping the two compiles without complaint
  // and reads the other key's value.
  static constexpr const char* RECORD_PLAY_Q_COUNT = "record_play_q_count";
  static constexpr const char* RECORD_PLAY_U_COUNT = "record_play_u_count";
  static constexpr const char* RECORD_REF_DATA = "record_ref_data";
  static constexpr const char* USER_INPUT_DELAY = "user_input_delay";
  // Puzzle, line and choice structure
  static constexpr const char* GAP_OF_PUZZLE = "gap-of-puzzle";
  static constexpr const char* ACTIVITY_SUB_TYPE = "activity-sub-type";
  static constexpr const char* MC_RELATED_GROUPS = "mc-related-groups";
  static constexpr const char* LN_GROUP_NUMS = "ln-group-nums";
  static constexpr const char* LN_DIRECTION = "ln-direction";
  // Stands among the "ln-" keys but lacks that prefix, so code that gathers them by prefix would
  // miss it.
  static constexpr const char* CAN_DUPLICATE = "can-duplicate";
  static constexpr const char* LN_OFFSET = "ln-offset";
  static constexpr const char* LN_CAB = "ln-cab";
  static constexpr const char* LN_HIDE = "ln-hide";
  static constexpr const char* CIRCLE_LINE_COLOR = "circle_line_color";
  static constexpr const char* CIRCLE_LINE_THICK = "circle_line_thick";
  // "bgcolor" is one word here, whereas FW_BG_COLOR is "fw_bg_color" and BOX_BG_COLOR is
  // "box-bg-color".
  static constexpr const char* CIRCLE_BGCOLOR = "circle_bgcolor";
  // A separate key from WRONG_SOUND: a reader of "wrong_sound" does not see a value stored under
  // "error_sound".
  static constexpr const char* ERROR_SOUND = "error_sound";
  static constexpr const char* PZ_SRC_DATA = "pz-src-data";
  static constexpr const char* RETURN_WRONG = "return-wrong";
  static constexpr const char* IS_DRAG_DROP = "is_drag_drop";
  // The text spells out "source" and adds "activity_", while PZ_SRC_DATA keeps the short
  // "pz-src-data". PZ_TGT_NUM likewise becomes "target" in its text.
  static constexpr const char* PZ_SRC_NUM = "activity_pz_source_num";
  static constexpr const char* PZ_TGT_NUM = "activity_pz_target_num";
  // User-input record
  static constexpr const char* USER_INPUTS = "user_inputs";
  static constexpr const char* USER_IS_CORRECT = "user_is_correct";
  static constexpr const char* USER_IS_ALL = "user_is_all";
  static constexpr const char* USER_POINT = "user_point";
  // No underscore follows "is" here, unlike "user_is_correct" and "user_is_all".
  static constexpr const char* USER_ISUNKNOWN = "user_isunknown";
  // Activity settings
  static constexpr const char* ACTIVITY_LANG = "activity_lang";
  // The text ends in "wdit", and that is what gets matched; a lookup for "activity_page_width"
  // would miss the value while the height key still worked.
  static constexpr const char* ACTIVITY_PAGE_WIDTH = "activity_page_wdit";
  static constexpr const char* ACTIVITY_PAGE_HEIGHT = "activity_page_height";
  static constexpr const char* EDIT_BTN = "edit_btn";
  static constexpr const char* PRINT_INFO = "print_info";
  static constexpr const char* ACTIVITY_RESULT_VIEW = "activity_result_view";
  static constexpr const char* ACTIVITY_LINK_ACTIVITIES = "activity_link_activities";
  static constexpr const char* ACTIVITY_UPPERLOWERCASE = "activity_upperlowercase";
  // The text separates "show_hint" although the constant's name joins the words; the delay key
  // adds "_delay" to this same text.
  static constexpr const char* ACTIVITY_SHOWHINT = "activity_show_hint";
  static constexpr const char* ACTIVITY_SHOWHINT_DELAY = "activity_show_hint_delay";
  static constexpr const char* ACTIVITY_ONLY_CORRECT = "activity_only_correct";
  static constexpr const char* ACTIVITY_ONLY_WRONG = "activity_only_wrong";
  static constexpr const char* ACTIVITY_HINT_COLOR = "activity_hint_color";
  static constexpr const char* ACTIVITY_HINT_THICK = "activity_hint_thick";
  static constexpr const char* ACTIVITY_VIEW_CORRECT = "activity_view_correct";
  static constexpr const char* ACTIVITY_VIEW_CORRECT_TIME = "activity_view_correct_time";
  // This key and its "_time" partner have no "activity_" prefix, although the view-correct keys
  // around them do.
  static constexpr const char* VIEW_CORRECT_START = "view_correct_start";
  static constexpr const char* VIEW_CORRECT_START_TIME = "view_correct_start_time";
  static constexpr const char* ACTIVITY_VIEW_CORRECT_ACTION = "activity_view_correct_action";
  static constexpr const char* ACTIVITY_MC_CORRECT_COLOR = "activity_mc_correct_color";
  // The three icon keys begin with "mc_icon" in content even though their constants begin with
  // ACTIVITY_. ACTIVITY_MC_CORRECT_COLOR just above does keep "activity_" in its text.
  static constexpr const char* ACTIVITY_MC_ICON = "mc_icon";
  static constexpr const char* ACTIVITY_MC_ICON_FADEIN = "mc_icon_fadein";
  static constexpr const char* ACTIVITY_MC_ICON_FADEOUT_WRONG = "mc_icon_fadeout_wrong";
  static constexpr const char* ACTIVITY_EFFECT = "activity_effect";
  static constexpr const char* ACTIVITY_EFFECT_GAP = "activity_effect_gap";
  static constexpr const char* ACTIVITY_EFFECT_TIME = "activity_effect_time";
  // Another text without the prefix its constant suggests: the key is "wrong_reset", so listing
  // keys by "activity_" leaves it out.
  static constexpr const char* ACTIVITY_WRONG_RESET = "wrong_reset";
  static constexpr const char* ACTIVITY_TYPE = "activity_type";
  static constexpr const char* ACTIVITY_POINT = "activity_point";
  static constexpr const char* ACTIVITY_IDX = "activity_idx";
  static constexpr const char* ACTIVITY_DIV = "activity_div";
  // Mixes underscore and capitals; a lookup that lowercases its key would not match
  // "activity_isForCMS".
  static constexpr const char* ACTIVITY_IS_FOR_CMS = "activity_isForCMS";
  static constexpr const char* ACTIVITY_USE = "activity_use";
  static constexpr const char* ACTIVITY_EMBEDS = "activity_embeds";
  // The text is the short "bk_seq", so look for that in the activity data, not for the constant's
  // name.
  static constexpr const char* ACTIVITY_BOOK_SEQ = "bk_seq";
  static constexpr const char* ACTIVITY_OPTION_SAME_QUESTION = "activity_option_same_question";
  static constexpr const char* ACTIVITY_DATA_TYPE = "activity_data_type";
  static constexpr const char* ACTIVITY_ETC_WORD = "activity_etc_word";
  // Element data attributes
  static constexpr const char* DATA_ICON = "data-icon";
  static constexpr const char* DATA_ACTION = "data-action";
  static constexpr const char* DATA_MC_NUM = "data-mc-num";
  static constexpr const char* DATA_MC_NUM_TYPE = "data-mc-num-type";
  static constexpr const char* DATA_ACTIVITY = "data-activity";
  static constexpr const char* DATA_QUIZ_QUESTION_TEXT = "data-quiz-question-text";
  static constexpr const char* DATA_ACTION_SYNC_TYPE = "data-action-sync-type";
  static constexpr const char* DATA_ACTION_SYNC_ID = "data-action-sync-id";
  // The text contains "line", which the constant's name omits. The next key differs only by "cid"
  // in place of "id".
  static constexpr const char* DATA_GROUP_ID = "data-line-group-id";
  static constexpr const char* DATA_GROUP_CID = "data-line-group-cid";
  static constexpr const char* DATA_MASK_TARGETS = "data-mask-targets";
  static constexpr const char* DATA_TIMER_LIMIT = "data-timer-limit";
  static constexpr const char* DATA_BAR_SHOW = "data-bar-show";
  static constexpr const char* DATA_BAR_COLOR = "data-bar-color";
  static constexpr const char* DATA_BAR_GAP = "data-bar-gap";
  static constexpr const char* DATA_TOGGLE_ON = "data-toggle-on";
  static constexpr const char* DATA_DISABLE_ON = "data-disable-on";
  static constexpr const char* DATA_SCROLL_UP_BTN = "data-scroll-up-btn";
  static constexpr const char* DATA_SCROLL_DOWN_BTN = "data-scroll-down-btn";
  static constexpr const char* DATA_ENG_BTN = "data-eng-btn";
  static constexpr const char* DATA_KOR_BTN = "data-kor-btn";
  static constexpr const char* DATA_KORENG_BTN = "data-koreng-btn";
  static constexpr const char* DATA_NONE_BTN = "data-none-btn";
  // The bare word is also the start of every "data-" key, so compare the whole name; a prefix test
  // would accept "data-icon" as well.
  static constexpr const char* DATA = "data";
  static constexpr const char* DATA_BASE_URL = "data-base-url";
  static constexpr const char* DATA_COMMON_URL = "data-common-url";
  static constexpr const char* DATA_RECORD_URL = "data-record-url";
  static constexpr const char* DATA_RETRY_LIMIT = "data-retry-limit";
  static constexpr const char* DATA_OLD_ID = "data-old-id";
  static constexpr const char* DATA_CHILD_ID = "data-child-id";
  static constexpr const char* DATA_CNT = "data-cnt";
  static constexpr const char* DATA_PREVENT_DELETE = "data-prevent-delete";
  static constexpr const char* DATA_COMPONENT_TYPE = "data-component-type";
  // Media and scripts
  static constexpr const char* CONTROLS = "controls";
  static constexpr const char* MUTED = "muted";
  static constexpr const char* PRELOAD = "preload";
  // XML attribute names are case-sensitive, so the capitals in this and the other camel-case media
  // keys count. Content that has passed through an HTML parser, which lowercases attribute names,
  // would no longer match.
  static constexpr const char* DATA_CAN_SCROLL_MOUSE = "data-canScrollByMouse";
  static constexpr const char* DATA_MENU_OVERLAP = "data-menu-overlap";
  static constexpr const char* DATA_CENTER_LOADING = "data-centerLoading";
  static constexpr const char* DATA_MOUSE_PLAY_PAUSE = "data-mousePlayPause";
  // BUTTON in a constant's name becomes "Btn" in the text for the player buttons, while the scroll
  // and language keys above use a hyphenated "-btn".
  static constexpr const char* DATA_FULLSCREEN_BUTTON = "data-fullscreenBtn";
  static constexpr const char* DATA_VOLUME_BUTTON = "data-volumeBtn";
  static constexpr const char* DATA_ICON_TYPE = "data-icon-type";
  static constexpr const char* DATA_PREFIX = "data-prefix";
  // Both the constant and the text have a single "f"; "data-suffix" is a different attribute.
  static constexpr const char* DATA_SUFIX = "data-sufix";
  static constexpr const char* DATA_HAVE_SCRIPT = "data-have-script";
  static constexpr const char* DATA_VIEW_SCRIPT_BOX = "data-viewScriptBox";
  static constexpr const char* DATA_SCRIPT_BUTTON = "data-scriptBtn";
  static constexpr const char* DATA_AUTO_BUTTON = "data-autoBtn";
  static constexpr const char* DATA_LANG_BUTTON = "data-langBtn";
  static constexpr const char* DATA_SYNC_BOX = "data-sync-box";
  // Here the constant and the text differ: content says "speaker". It is also hyphenated
  // throughout, whereas DATA_VIEW_SCRIPT_BOX is "data-viewScriptBox".
  static constexpr const char* DATA_VIEW_SCRIPT_SPEACKER = "data-view-script-speaker";
  static constexpr const char* DATA_SCRIPT_SKIP_TIME = "data-script-skip-time";
  static constexpr const char* DATA_SCRIPT_EFFECT = "data-script-effect";
  static constexpr const char* DATA_SCRIPT_EFFECT_STYLE = "data-script-effect-style";
  // The longest of a nested family: "data-script-effect" takes "-style" and then "-translation".
  // DATA_SCRIPT_EFFECT_TRANSLATION skips the "-style" step and is a separate key.
  static constexpr const char* DATA_SCRIPT_EFFECT_STYLE_TRANSLATION = "data-script-effect-style-translation";
  static constexpr const char* DATA_SCRIPT_EFFECT_CLICK = "data-script-effect-click";
  static constexpr const char* DATA_SCRIPT_EFFECT_TRANSLATION = "data-script-effect-translation";
  static constexpr const char* DATA_SPLIT_WORD = "data-split-word";
  static constexpr const char* RETRY_STOP_GUIDE = "retry_stop_guide";
  static constexpr const char* SCRIPT_SEQ = "script_seq";
  // XML needs a written value, as in autoplay="autoplay". The bare form that HTML allows is not
  // well-formed XML, and XMLUtil::toXML answers such a document with null.
  static constexpr const char* AUTOPLAY = "autoplay";
  static constexpr const char* LOOP = "loop";
  static constexpr const char* DATA_CENTER_PLAY_BUTTON = "data-centerPlayBtn";
  static constexpr const char* DATA_START_TIME = "data-startTime";
  static constexpr const char* DATA_END_TIME = "data-endTime";
  static constexpr const char* DATA_MEDIA_IDX = "data-media-idx";
  static constexpr const char* DATA_SCRIPT = "data-script";
  static constexpr const char* VOLUME = "volume";
  // Style variants, popups and book
  static constexpr const char* DATA_ACTIVITY_STYLE = "data-activity-style";
  static constexpr const char* DATA_FOCUSED_STYLE = "data-focused-style";
  // The text contains "smae", so copy it from here instead of typing it; the style keys around it
  // follow ordinary spelling.
  static constexpr const char* DATA_KOR_ENG_SAME_STYLE = "data-kor-eng-smae-style";
  static constexpr const char* DATA_KOR_STYLE = "data-kor-style";
  // The language comes last in this key and in DATA_FOCUSED_STYLE_KOR, but in the middle of
  // "data-kor-style".
  static constexpr const char* DATA_ACTIVITY_STYLE_KOR = "data-activity-style-kor";
  static constexpr const char* DATA_FOCUSED_STYLE_KOR = "data-focused-style-kor";
  static constexpr const char* DATA_POPUP_DATA = "data-popup-data";
  static constexpr const char* DATA_CHARACTER = "data-character";
  static constexpr const char* DATA_POPUP_ACTIVITY = "data-popup-activity";
  static constexpr const char* DATA_BREAK_WORD = "data-break-word";
  // Tables and player buttons
  static constexpr const char* ROWSPAN = "rowspan";
  // An absent attribute read with pugixml's as_int() gives 0 unless a default is passed, while an
  // HTML table takes a missing span as 1.
  static constexpr const char* COLSPAN = "colspan";
  static constexpr const char* DATA_SPEED_BUTTON = "data-speedBtn";
  static constexpr const char* DATA_SCROLLER = "data-scroller";
  static constexpr const char* DATA_TOGGLE_PLAY_BUTTON = "data-togglePlayBtn";
  static constexpr const char* DATA_SPEED = "data-speed";
  // Connections, recorder skin and dialogue
  static constexpr const char* RELATED_CONNECTION = "related-connection";
  static constexpr const char* CUSTOM_UI = "custom_ui";
  static constexpr const char* BTN_RECORD = "btn_record";
  static constexpr const char* BTN_RECORD_STOP = "btn_record_stop";
  static constexpr const char* BTN_PLAY = "btn_play";
  static constexpr const char* BTN_PAUSE = "btn_pause";
  static constexpr const char* PRONOUNCE = "pronounce";
  // NUM in the name is "cnt" in the text, unlike PZ_SRC_NUM, whose text ends in "num".
  static constexpr const char* TALK_SCRIPT_NUM = "talk_script_cnt";
  static constexpr const char* MINIMIZE = "minimize";
  static constexpr const char* ACTIVITY_PLUGIN = "activity_plugin";
  static constexpr const char* EDIT_TEMP = "edit_temp";
  // Camel case with no prefix, and a separate key from RECORD_REF_DATA, which is
  // "record_ref_data".
  static constexpr const char* NEED_REF_DATA = "needRefData";
  // Languages and options
  static constexpr const char* DATA_LANG = "data-lang";
  static constexpr const char* DATA_MULTI_FONTS = "data-multi-fonts";
  static constexpr const char* DATA_MULTI_ACTIVITY_FONTS = "data-multi-activity-fonts";
  static constexpr const char* OPTION_DIV = "option_div";
  // Numbering starts at 1, so a zero-based index needs one added: index 0 belongs to "option_1"
  // and index 1 to "option_2".
  static constexpr const char* OPTION_1 = "option_1";
  static constexpr const char* OPTION_2 = "option_2";
};

}  // namespace vela
