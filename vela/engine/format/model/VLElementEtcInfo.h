#pragma once
// VLElementEtcInfo: what an element takes from its node and style besides its box and
// decoration: name, title and class; opacity; authored and current visibility with the
// per-language filter ("data-lang" of containers); the style variants that text-showing
// elements use for their states and translation lines, with their per-language fonts; the text
// put around activity text; and the element's item in its page's activity model. Every show or
// hide at run time goes through setDisplay.
#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

namespace vela {

class VLActivityData;
class VLStyle;
using VLStylePtr = std::shared_ptr<VLStyle>;

// What the extra information asks of its element.
class IEtcElement {
public:
  // The element kinds whose variants, playback or visibility rules differ.
  enum class Kind { Plain, ActivityText, Media, TalkBox, Explanation, EmbedMovie };

  virtual ~IEtcElement() = default;
  virtual Kind etcKind() const { return Kind::Plain; }
  // Containers (pages, clips, cards, tables, option boxes, ...) read "data-lang".
  virtual bool etcIsContainer() const { return false; }
  // The element is a direct child of a multiple-choice option box.
  virtual bool etcInOptionBox() const { return false; }
  virtual std::string etcId() const = 0;
  virtual void etcSetAlpha(double alpha) = 0;
  virtual void etcSetVisible(bool visible) = 0;
  // Load state (LoadState numbers); below LOADING the element has not started loading.
  virtual std::uint32_t etcLoadState() const = 0;
  virtual void etcLoad() {}
  // Plays the element as the engine does, not on the learner's request.
  virtual void etcPlay() {}
  // Media and embedded movies stop where they are.
  virtual void etcStopHere() {}
  // The page's activity model: the item of an id, and the question group's first item of the
  // type of the given one. None without a page or a model.
  virtual std::shared_ptr<VLActivityData> etcDataById(const std::string& /*id*/) const { return nullptr; }
  virtual std::shared_ptr<VLActivityData> etcQuestionItemLike(const VLActivityData& /*data*/) const {
    return nullptr;
  }
  // The item is a translation item.
  virtual bool etcIsTranslation(const VLActivityData& /*data*/) const { return false; }
};

class VLElementEtcInfo {
public:
  explicit VLElementEtcInfo(IEtcElement* element) : m_element(element) {}

  // Fills the record from the node and the computed style (either absent: shown, opacity 1, no
  // activity item). The style's font family may be replaced for the current language.
  void setup(const pugi::xml_node& node, const VLStylePtr& style);
  // Shows or hides the element; authored: the value also becomes the authored visibility.
  // The language filter keeps a filtered element hidden.
  void setDisplay(bool show, bool authored);

  const std::string& name() const { return m_rare ? m_rare->name : noText(); }
  const std::string& className() const { return m_rare ? m_rare->className : noText(); }
  void cclassName(const std::string& c) { setRare(&Rare::className, c); }
  const std::string& lang() const { return m_rare ? m_rare->lang : noText(); }
  double opacity() const { return m_opacity; }
  // Sets the opacity and the element's alpha.
  void setOpacity(double o);
  const std::string& prefix() const { return m_rare ? m_rare->prefix : noText(); }
  const std::string& sufix() const { return m_rare ? m_rare->sufix : noText(); }
  // The authored visibility with the language filter of the moment.
  bool display_org() const { return m_display_org && !langHidden(); }
  bool display() const { return m_display; }
  bool sameFont() const { return m_sameFont; }
  const VLStylePtr& style_activity() const { return m_rare ? m_rare->style_activity : noStyle(); }
  const VLStylePtr& style_focused() const { return m_rare ? m_rare->style_focused : noStyle(); }
  const VLStylePtr& style_kor() const { return m_rare ? m_rare->style_kor : noStyle(); }
  const VLStylePtr& style_activity_kor() const { return m_rare ? m_rare->style_activity_kor : noStyle(); }
  const VLStylePtr& style_focused_kor() const { return m_rare ? m_rare->style_focused_kor : noStyle(); }
  const std::shared_ptr<VLActivityData>& activity_data() const;
  const std::string& title() const { return m_rare ? m_rare->title : noText(); }

private:
  // Hidden by "data-lang": a language is set and differs from the current one.
  bool langHidden() const;
  void setupActivityText(const pugi::xml_node& node, const VLStylePtr& style);
  void setupMediaStyles(const pugi::xml_node& node, const VLStylePtr& style);
  void findActivityData();
  void setupFonts(const pugi::xml_node& node, const VLStylePtr& style);

  // What most elements have none of (texts, the state styles, the activity item): made when
  // the first of them is set.
  struct Rare {
    std::string name, className, lang, title;
    std::string prefix, sufix;
    VLStylePtr style_activity, style_focused, style_kor, style_activity_kor, style_focused_kor;
    std::shared_ptr<VLActivityData> activity_data;
  };
  Rare& rare();
  // Sets a text of the rare part; an empty one makes no part.
  void setRare(std::string Rare::*field, std::string value);
  static const std::string& noText();
  static const VLStylePtr& noStyle();

  IEtcElement* m_element;
  double m_opacity = 1;
  bool m_display_org = true;
  bool m_display = true;
  bool m_sameFont = true;
  std::unique_ptr<Rare> m_rare;
};

}  // namespace vela
