/*
 * Declares the object that holds one action's JSON declaration and gives typed access to it. The
 * getters come in two sorts: those used often answer from a cached struct while the info is
 * attached, and the rest convert the JSON on every call. An info starts unattached, has its
 * duration kind set and is then passed through init(), which normalises it and binds it to its
 * action. Later changes have to go through the setters, which refresh the cache.
 */
#pragma once
// ActionInfo: the typed, normalised declaration of one action, read from one object of an
// element's "data-action" array. Getters convert through the foundation's converters
// (StrUtil), so that a text "false" reads false and a negative unsigned value its default.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vela {

class Action;
class PathGroup;
class LinkData;

// Holds the properties as JSON rather than as plain fields, so keys without a getter survive
// cloning and comparing. Absent keys are no error: each getter has a default.
class ActionInfo {
public:
  using Json = nlohmann::ordered_json;

  // The exact key texts in the JSON. Case and underscores count, and the styles are mixed, as in
  // "return_stime" beside "returntrigger" and "nextAction".
  static constexpr const char* TYPE = "type";
  static constexpr const char* NAME = "name";
  static constexpr const char* UNIC = "unic";
  static constexpr const char* TRIGGER = "trigger";
  static constexpr const char* RETURNTRIGGER = "returntrigger";
  static constexpr const char* RETURN_STIME = "return_stime";
  static constexpr const char* RETURNDURATION = "returnduration";
  static constexpr const char* RETURNUNIC = "returnunic";
  static constexpr const char* STIME = "stime";
  static constexpr const char* DURATION = "duration";
  static constexpr const char* REPEAT = "repeat";
  static constexpr const char* CYCLETIME = "cycletime";
  static constexpr const char* NEXTACTION = "nextAction";
  static constexpr const char* NEXTACTION_IS_SEQ = "nextActionIsSeq";
  static constexpr const char* DRAGGABLE = "draggable";
  static constexpr const char* DRAGFRONT = "dragfront";
  // The constant and its text are spelt differently; lookups go by the text.
  static constexpr const char* PROTECTEDOVERWRAP = "protectOverwrap";
  static constexpr const char* SPEED = "speed";
  static constexpr const char* CENTERX = "centerX";
  static constexpr const char* CENTERY = "centerY";
  static constexpr const char* DIRECTION = "direction";
  static constexpr const char* TIMESTART = "timeStart";
  static constexpr const char* TIMEEND = "timeEnd";
  static constexpr const char* PLAYER_LOOP = "playerLoop";
  static constexpr const char* FLOAT = "float";
  static constexpr const char* LIMIT = "limit";
  static constexpr const char* BGRAVITY = "bGravity";
  static constexpr const char* REPEATFLOAT = "repeat_float";
  static constexpr const char* TOGGLE_FRONT = "toggle_front";
  static constexpr const char* TOGGLE_BACK = "toggle_back";
  static constexpr const char* DISTANCE = "distance";
  static constexpr const char* FORM = "form";
  // init() erases this key and "href" from the properties, so they can be read only before it
  // runs.
  static constexpr const char* PATHDATA = "pathdata";
  static constexpr const char* TARGETX = "targetX";
  static constexpr const char* TARGETY = "targetY";
  static constexpr const char* TARGETANGLE = "targetAngle";
  static constexpr const char* PERMITGAP = "permitGap";
  static constexpr const char* PERMITANGLE = "permitAngle";
  static constexpr const char* CORRECT = "correct";
  static constexpr const char* WRONG = "wrong";
  static constexpr const char* RETURNWRONG = "returnwrong";
  static constexpr const char* ANGLE = "angle";
  static constexpr const char* SCALEX = "scaleX";
  static constexpr const char* SCALEY = "scaleY";
  static constexpr const char* SKEWX = "skewX";
  static constexpr const char* SKEWY = "skewY";
  static constexpr const char* ANGLES = "angleS";
  static constexpr const char* ANGLEE = "angleE";
  static constexpr const char* HREF = "href";
  static constexpr const char* PLAYER_TIME = "playerTime";
  static constexpr const char* PLAYER_RETURN_TIME = "playerReturnTime";
  static constexpr const char* IS_ONLY_BG = "isOnlyBG";
  static constexpr const char* IS_ONLY_ICON = "isOnlyIcon";
  static constexpr const char* EFFECT_SOUND = "effectSound";
  static constexpr const char* ETC_DATA = "etcData";
  static constexpr const char* PLAY_ONE_TIME = "playOneTime";

  // Wraps the object (taken over). Anything but a JSON object throws std::invalid_argument
  // with an empty message.
  explicit ActionInfo(Json object);

  // --- typed reads of any key (absent: the default)
  std::string getText(const char* key, const std::string& def = "") const;
  // Signed, so negative values are kept, unlike with getUInt().
  std::int32_t getInt(const char* key, std::int32_t def = 0) const;
  // A negative value gives def, not a huge wrapped number.
  std::uint32_t getUInt(const char* key, std::uint32_t def = 0) const;
  double getReal(const char* key) const;  // NaN when not a number
  bool getBool(const char* key, bool def = false) const;
  // True also for a key stored with a null value, a case getProperty() cannot tell from an absent
  // key.
  bool has(const char* key) const { return m_prop.contains(key); }

  // --- the getters of the keys
  std::string type() const { return m_hotValid ? m_hot.type : getText(TYPE); }
  std::string name() const { return getText(NAME); }
  // Filled by init() with a generated id when the declaration has none, as is returnunic().
  std::string unic() const { return getText(UNIC); }
  std::string trigger() const { return m_hotValid ? m_hot.trigger : getText(TRIGGER); }
  std::string returntrigger() const { return m_hotValid ? m_hot.returntrigger : getText(RETURNTRIGGER); }
  // Meaningful only when both the start and the return go by page time; init() erases the key
  // otherwise and this reads 0.
  std::uint32_t return_stime() const { return m_hotValid ? m_hot.return_stime : getUInt(RETURN_STIME); }
  // For a puzzle init() keeps this within 5 to 100; for other types that can return it defaults to
  // the duration.
  std::uint32_t returnduration() const { return m_hotValid ? m_hot.returnduration : getUInt(RETURNDURATION); }
  std::string returnunic() const { return getText(RETURNUNIC); }
  // init() stores 0 for every trigger other than "time".
  std::uint32_t stime() const { return m_hotValid ? m_hot.stime : getUInt(STIME); }
  // For a repeating action 0 means without end, see computeDuration().
  std::uint32_t repeat() const { return getUInt(REPEAT); }
  std::uint32_t cycletime() const { return m_hotValid ? m_hot.cycletime : getUInt(CYCLETIME); }
  std::string nextAction() const { return getText(NEXTACTION); }
  bool nextActionIsSeq() const { return m_hotValid ? m_hot.seq : getBool(NEXTACTION_IS_SEQ); }
  // init() forces this to true for drag and puzzle, lets float and swing choose, and erases the
  // key for the other types, which then read false.
  bool draggable() const { return getBool(DRAGGABLE); }
  // Defaults to true for float, swing, drag and puzzle and to false for the rest, but a declared
  // value takes precedence.
  bool dragfront() const { return m_hotValid ? m_hot.dragfront : getBool(DRAGFRONT); }
  bool protectOverwrap() const { return getBool(PROTECTEDOVERWRAP); }
  std::string speed() const { return getText(SPEED); }
  // NaN when the declaration gives no center, so that 0 remains a usable coordinate.
  double centerX() const { return getReal(CENTERX); }
  double centerY() const { return getReal(CENTERY); }
  std::string direction() const { return getText(DIRECTION); }
  std::int32_t timeStart() const { return getInt(TIMESTART); }
  std::int32_t timeEnd() const { return getInt(TIMEEND); }
  std::int32_t playerLoop() const { return getInt(PLAYER_LOOP); }
  // Reads the key "float"; the getter needs another name because that word is reserved in C++.
  std::string floatType() const { return getText(FLOAT); }
  bool limit() const { return getBool(LIMIT); }
  bool bGravity() const { return getBool(BGRAVITY); }
  bool repeat_float() const { return getBool(REPEATFLOAT); }
  // Element ids; a value that is not an array gives an empty list.
  std::vector<std::string> toggle_front() const { return getList(TOGGLE_FRONT); }
  std::vector<std::string> toggle_back() const { return getList(TOGGLE_BACK); }
  std::int32_t distance() const { return getInt(DISTANCE); }
  std::string form() const { return getText(FORM); }
  double targetX() const { return getReal(TARGETX); }
  double targetY() const { return getReal(TARGETY); }
  std::int32_t targetAngle() const { return getInt(TARGETANGLE); }
  std::uint32_t permitGap() const { return getUInt(PERMITGAP); }
  std::uint32_t permitAngle() const { return getUInt(PERMITANGLE); }
  std::string correct() const { return getText(CORRECT); }
  std::string wrong() const { return getText(WRONG); }
  bool returnwrong() const { return getBool(RETURNWRONG); }
  std::int32_t angle() const { return getInt(ANGLE); }
  double scaleX() const { return getReal(SCALEX); }
  double scaleY() const { return getReal(SCALEY); }
  std::int32_t skewX() const { return getInt(SKEWX); }
  std::int32_t skewY() const { return getInt(SKEWY); }
  std::int32_t angleS() const { return getInt(ANGLES); }
  std::int32_t angleE() const { return getInt(ANGLEE); }
  std::string href() const { return getText(HREF); }
  std::int32_t playerTime() const { return getInt(PLAYER_TIME); }
  // Present only for a player return trigger; for any other init() erases the key and this reads
  // 0.
  std::int32_t playerReturnTime() const { return getInt(PLAYER_RETURN_TIME); }
  // Never true together with isOnlyIcon() after init(), which clears the icon flag when both are
  // set.
  bool isOnlyBG() const { return getBool(IS_ONLY_BG); }
  bool isOnlyIcon() const { return getBool(IS_ONLY_ICON); }
  std::string effectSound() const { return getText(EFFECT_SOUND); }
  std::string etcData() const { return getText(ETC_DATA); }
  bool playOneTime() const { return getBool(PLAY_ONE_TIME); }

  // --- computed
  std::uint32_t duration() const { return m_hotValid ? m_hot.duration : computeDuration(); }
  // The end in page time: a start at 1000 with 4 cycles of 400 ms ends at 2600.
  std::uint32_t etime() const { return stime() + duration(); }
  bool canReturn() const;

  // One of the ActionCommon::DURATION_ values. It is kept outside the JSON, so the properties
  // alone do not tell how the duration is computed.
  std::uint32_t durationType() const { return m_durationType; }
  // Refreshes the cache because the duration depends on the kind. To shape the normalisation it
  // must be called before init().
  void setDurationType(std::uint32_t t) { m_durationType = t; changed(); }
  const std::shared_ptr<PathGroup>& path() const { return m_path; }
  // Needs no changed(), since no cached value depends on the path.
  void setPath(std::shared_ptr<PathGroup> p) { m_path = std::move(p); }
  const std::shared_ptr<LinkData>& linkData() const { return m_linkData; }
  void setLinkData(std::shared_ptr<LinkData> l) { m_linkData = std::move(l); }
  // Null until init() has finished, and in a clone.
  Action* owner() const { return m_owner; }

  // The raw stored value (null when absent).
  const Json& getProperty(const char* key) const;
  // Stores the value; on an attached info keeps the action's triggers consistent.
  const Json& setProperty(const char* key, Json value);
  // Refreshes the cached values but, unlike setProperty(), leaves the action's trigger events as
  // they are.
  void removeProperty(const char* key) { m_prop.erase(key); changed(); }
  // Read only, because a write that bypassed changed() would leave the cached values stale.
  const Json& properties() const { return m_prop; }

  // Attaches the info to its action and normalises the declaration (called once).
  void init(Action* action);
  // An unattached copy (shallow property copy, path cloned, link shared).
  std::unique_ptr<ActionInfo> clone() const;
  // Takes over the other's properties and duration kind but keeps the present owner, whose
  // triggers are then set up again.
  void copy(const ActionInfo& other);
  // Two null pointers count as the same, one null does not. The order of the top-level keys is
  // ignored.
  static bool isSame(const ActionInfo* a, const ActionInfo* b);
  // Empties the properties and releases the path. The path's own unload() runs first, so another
  // holder of the same PathGroup is left with an unloaded one.
  void unload();

private:
  std::vector<std::string> getList(const char* key) const;
  // Normalising helpers: the converted value written back, a trace when a present value
  // had a form the converter could not read.
  void normText(const char* key, const std::string& def);
  // These helpers write m_prop without calling changed(), which is right only inside init(), where
  // the cache is off until the end.
  void normUInt(const char* key, std::uint32_t def);
  void normBool(const char* key, bool def);
  void traceBadValue(const char* key, const Json& v) const;

  // Derives the duration from the kind; only DURATION_TIME reads the "duration" key.
  std::uint32_t computeDuration() const;
  // The values the clock reads on every tick, kept typed while the info is attached and
  // brought up to date by every change.
  struct Hot {
    std::string type, trigger, returntrigger;
    std::uint32_t stime = 0, duration = 0, returnduration = 0, return_stime = 0, cycletime = 0;
    bool seq = false, dragfront = false;
  };
  // Has to follow every write to m_prop or m_durationType on an attached info. Without an owner it
  // only switches the cache off.
  void changed();
  Hot m_hot;
  // True only while an owner is set; when false the getters fall back to converting from m_prop.
  bool m_hotValid = false;
  // Always a JSON object: the constructor rejects anything else and unload() puts an empty object
  // in its place.
  Json m_prop;
  std::shared_ptr<PathGroup> m_path;
  // Shared with clones, so a change to the link data shows in all of them.
  std::shared_ptr<LinkData> m_linkData;
  std::uint32_t m_durationType = 0;
  // Not owned. The handlers behind setProperty() and copy() are called through it, so the action
  // must outlive its use here.
  Action* m_owner = nullptr;
};

}  // namespace vela
