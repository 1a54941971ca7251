#pragma once
// VLSyncObj: one line of a media element's synchronised script: its times, script text,
// translations by language, speakers, own sound, pronunciation, options and links to the
// embedded activity pages of its page slot. It builds and restyles the rich text that shows
// it: a script and a translation link for the script panel, a script and a translation
// paragraph for the one-line view, and runs its piece-by-piece effect.
// VLActivityLink: one link from a line to an embedded activity page.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Event.h"
#include "rt/core/Timer.h"
#include "rt/text/FlowElement.h"
#include "vela/common/player/PopupPoint.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/format/model/VLSpeakerInfo.h"

namespace vela {

class IScriptElement;
class VLBody;

class VLActivityLink {
  struct ForInternal {};

public:
  explicit VLActivityLink(ForInternal) {}
  // A link from one link object; none when it is not an object or its "idx" is below 0.
  static std::shared_ptr<VLActivityLink> getInstance(const Json& obj);
  // None for a missing value; the links of an array's entries; a one-link list for an object
  // (none when it yields no link).
  static std::optional<std::vector<std::shared_ptr<VLActivityLink>>> getInstances(const Json& value);
  // A copy of this link that joins the common script.
  std::shared_ptr<VLActivityLink> commonCopy() const;

  std::int32_t idx() const { return m_idx; }
  const std::string& path() const { return m_path; }
  const std::string& name() const { return m_name; }
  const std::string& type() const { return m_type; }
  bool useCommon() const { return m_useCommon; }
  const std::string& unic() const { return m_unic; }
  void setUnic(std::string u) { m_unic = std::move(u); }

private:
  friend class VLSyncObj;
  std::int32_t m_idx = -1;
  std::string m_path, m_name, m_type;
  bool m_useCommon = false;
  std::string m_unic;
};

using VLActivityLinkPtr = std::shared_ptr<VLActivityLink>;
using VLActivityLinks = std::vector<VLActivityLinkPtr>;

// The six text formats of a script, always in this order.
struct VLScriptFormats {
  rt::TextFormat normal, focused, activity;              // the script
  rt::TextFormat normal_kor, focused_kor, activity_kor;  // the translation
};

class VLSyncObj : public IPageSyncLine {
  struct ForInternal {};

public:
  static constexpr const char* TYPE_ENG_NAME = "typeEng";
  static constexpr const char* TYPE_KOR_NAME = "typeKor";
  static constexpr const char* ACTIVITY_STYLE_NAME = "activityText";

  explicit VLSyncObj(ForInternal) {}
  ~VLSyncObj() override;

  // The lines of a script's JSON text (an array of line objects), with monotone times; the
  // lines built before a fault are kept. strip removes markup characters and runs of blanks.
  static std::vector<std::shared_ptr<VLSyncObj>> parse(IScriptElement* element, const std::string& json, bool strip,
                                                       const VLActivityLinks& commons = {});
  // One line, as read, with no stripping and no time adjustment.
  static std::shared_ptr<VLSyncObj> getInstance(IScriptElement* element, const Json& obj,
                                                const VLActivityLinks& commons = {});

  // --- data
  int idx() const override { return m_idx; }
  std::string src() const override { return m_src; }
  std::string translation() const override;
  std::string translation_sub() const;
  const std::string& src_speaker() const { return m_src_speaker; }
  const std::string& translation_speaker() const { return m_translation_speaker; }
  std::uint32_t stime() const { return m_stime; }
  void setStime(std::uint32_t t) { m_stime = t; }
  std::uint32_t etime() const { return m_etime; }
  void setEtime(std::uint32_t t) { m_etime = t; }
  bool lineBreak() const { return m_lineBreak; }
  bool focused() const { return m_focused; }
  const std::shared_ptr<rt::LinkElement>& link_eng() const { return m_link_eng; }
  const std::shared_ptr<rt::LinkElement>& link_kor() const { return m_link_kor; }
  const std::shared_ptr<rt::ParagraphElement>& eng() const { return m_eng; }
  const std::shared_ptr<rt::ParagraphElement>& kor() const { return m_kor; }
  const VLActivityLinks& activities() const { return m_activities; }
  std::string sound() const override { return m_sound; }
  const std::string& translation_ext() const { return m_translation_ext; }
  std::string pronounce() const override { return m_pronounce; }
  std::string option_div() const override { return m_option_div; }
  std::string option_1() const override { return m_option_1; }
  std::string option_2() const override;
  const PopupPointPtr& point() const { return m_point; }
  const std::map<std::string, std::string>& translations() const { return m_trans_langs; }
  bool activity_use() const { return m_activity_use; }
  void setActivity_use(bool used);
  int activity_idx() const override { return static_cast<int>(m_activity_idx); }
  void setActivity_idx(int i) override { m_activity_idx = i < 0 ? 0u : static_cast<std::uint32_t>(i); }
  void setActivity_end(bool ended);
  bool activity_end() const { return m_activity_end; }
  std::vector<SyncLink> linkedActivities() const override;
  double endTime() const override { return m_etime; }
  IScriptElement* element() const { return m_element; }
  // The script's pieces, and the translation's pieces followed by the whole translation.
  const std::vector<std::shared_ptr<rt::SpanGroupElement>>& link_subs() const { return m_link_subs; }
  const std::vector<std::shared_ptr<rt::SpanGroupElement>>& link_trans() const { return m_link_trans; }

  // --- text
  // Builds the panel text: the script and translation links.
  void load(bool showEng, bool showKor, bool focused, const VLScriptFormats& f, const VLSpeakerInfo& speaker,
            const std::string& splitWord, bool translationEffect);
  // Builds the one-line text: the script and translation paragraphs, always focused.
  void loadScript(bool showEng, bool showKor, const VLScriptFormats& f, const VLSpeakerInfo& speaker,
                  bool useSub = false);
  // Switches between the normal and the focused look; true when the look changed.
  bool setFocus(bool focused, const VLScriptFormats& f);
  void addEvent(rt::ListenerKey key, const rt::Listener& fn);
  void removeEvent(rt::ListenerKey key);
  // Stops a running effect, forgets the pieces and empties the four groups.
  void clear();
  // Makes (create) or invalidates the answer records of the popups the line links.
  void setBaseBody(VLBody* body, bool create);

  // --- piece-by-piece effect
  using UpdateFn = std::function<void()>;
  using CompleteFn = std::function<void(std::uint32_t clickPlayPiece)>;
  using ResetFn = std::function<void(VLSyncObj&)>;
  bool canEffect() const;
  void startEffect(const rt::TextFormat& effect, const rt::TextFormat& effectKor, const VLScriptFormats& f,
                   const std::shared_ptr<rt::Timer>& timer, UpdateFn update, CompleteFn complete, ResetFn reset,
                   std::uint32_t clickPlayPiece);
  void stopEffect();
  void playerTime(double absoluteMs);
  void playerCompleted() {}
  bool effectRunning() const { return static_cast<bool>(m_timer); }
  std::uint32_t effectTick() const { return m_effectIdx; }
  std::uint32_t effectLoop() const { return m_loop; }

private:
  static std::shared_ptr<VLSyncObj> make(IScriptElement* element, const Json& obj, const VLActivityLinks& commons);
  // Builds one language into a group (see load).
  void _parse(rt::FlowGroupElement& group, const std::string& text, bool focused, const rt::TextFormat& normal,
              const rt::TextFormat& focusedFormat, const rt::TextFormat& activity, bool visible,
              const std::string& speaker, bool showSpeaker, std::string splitWord, bool pieceMode);
  static void _setFormat(rt::FlowElement& e, const rt::TextFormat& text, const rt::TextFormat& word);
  static void emptyGroup(rt::FlowGroupElement& g);
  void releaseTranslationBoxes();
  bool isFront() const;
  void onTick(rt::Event& e);
  void onPlayerState(rt::Event& e);
  void lightPieces();
  void completeEffect();
  void playFromStart();
  void listenEffect(bool on);

  int m_idx = -1;
  std::string m_src, m_src_speaker, m_translation_speaker;
  std::uint32_t m_stime = 0, m_etime = 0;
  bool m_lineBreak = true;
  bool m_focused = false;
  std::shared_ptr<rt::LinkElement> m_link_eng, m_link_kor;
  std::shared_ptr<rt::ParagraphElement> m_eng, m_kor;
  VLActivityLinks m_activities;
  IScriptElement* m_element = nullptr;
  std::map<std::string, std::string> m_trans_langs;
  std::string m_sound, m_translation_ext, m_pronounce;
  std::string m_option_div = "a", m_option_1, m_option_2;
  std::map<std::string, std::string> m_option_2_langs;
  bool m_activity_use = false, m_activity_end = false;
  std::uint32_t m_activity_idx = 0;
  PopupPointPtr m_point;
  std::vector<std::shared_ptr<rt::SpanGroupElement>> m_link_subs, m_link_trans;

  // effect
  std::shared_ptr<rt::Timer> m_timer;
  UpdateFn m_updateFnc;
  CompleteFn m_completeFnc;
  ResetFn m_resetFnc;
  std::optional<rt::TextFormat> m_format_e, m_format_e_kor;
  VLScriptFormats m_formats;
  std::uint32_t m_loop = 1;
  std::uint32_t m_effectIdx = 0;
  std::uint32_t m_clickPlayPiece = 0;
  rt::Connections m_effectConns;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

using VLSyncObjPtr = std::shared_ptr<VLSyncObj>;
using VLSyncObjs = std::vector<VLSyncObjPtr>;

}  // namespace vela
