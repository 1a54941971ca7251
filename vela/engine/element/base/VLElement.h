#pragma once
// VLElement: the base of every content element: a display container built from one node of a
// page document. It fixes one contract for all kinds: taken from its class's pool and set up
// from its node, loaded, complete once its background, icon and own content are done, played,
// paused, reset, resized, reloaded and released back to its pool. The static tag factory turns
// a node into the element of the right class.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "vela/common/container/IResizeContent.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/element/base/IActivityObject.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/format/model/IGeomElement.h"
#include "vela/engine/format/model/VLBackground.h"
#include "vela/engine/format/model/VLElementEtcInfo.h"
#include "vela/engine/format/model/VLIcon.h"
#include "vela/engine/format/model/VLScrollerInfo.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "rt/core/Connection.h"

namespace vela {

class VLActivity;

class Action;
class ActionPageManager;
class VLContainer;

// What a set-up answers: a refused node (content the element cannot be built from) carries the
// reason; the half-built element has then been released.
struct SetupResult {
  std::string error;
  bool ok() const { return error.empty(); }
  static SetupResult fail(std::string why) { return {why.empty() ? std::string("set-up failed") : std::move(why)}; }
};

class VLElement : public rt::Sprite,
                  public IGeomElement,
                  public IBackgroundHost,
                  public IIconHost,
                  public IEtcElement,
                  public IActivityObject,
                  public IResizeContent {
public:
  static constexpr const char* PLAY_COMPLETE = VelaEvent::PLAY_COMPLETE;
  // The trace line written for a tag that no factory row names (followed by the name).
  static constexpr const char* UNKNOWN_TAG_TRACE = "****************************************경고 VLElement.parse";
  // The tag of the option box, whose direct children take the question group's items.
  static constexpr const char* OPTION_BOX_TAG = "zeto:optionbox";

  // Made once per object, when its class's pool is empty. Without decorations: no background
  // layer, no icon (the page slot and the temporary element). A geometry passed in replaces
  // the ordinary one (the page slot's and the connector line's).
  VLElement(std::string type, bool withDecorations = true, std::unique_ptr<VLElementGeom> geom = nullptr);
  ~VLElement() override;

  // --- tag factory
  struct Made {
    std::shared_ptr<VLElement> element;  // none for a non-element node or an unknown tag
    std::string error;                   // set when the node's element refused its set-up
  };
  using Maker = std::function<Made(const pugi::xml_node& node, VLContainer* owner)>;
  // The element for a node, by the table of tags in its order; unknown tags are traced. A node
  // whose element would lie more than maxDepth levels below the top of its tree is refused
  // (an error, so the page fails as a page that cannot be made), whatever built the tree.
  static Made parse(const pugi::xml_node& node, VLContainer* owner);
  static int maxDepth;  // the XML parse's nesting limit by default
  // The tags of the table, in the order rows are tried.
  static const std::vector<std::string>& factoryTags();
  // Installs the class of a table row (none: the row makes nothing yet). False for a tag that
  // is not in the table.
  static bool setTagClass(std::string_view tag, Maker maker);

  // --- contract (overridable, in slot order)
  virtual std::string name() const;
  std::int32_t focusBrdThick() const override { return 0; }
  std::int32_t focusBrdColor() const override { return 0; }
  virtual void setFocused(bool v);
  virtual std::vector<Action*> allActions() const;
  // Set-up from the node; a failure leaves the element to be released by the caller.
  virtual SetupResult init(const pugi::xml_node& node, VLContainer* owner);
  // Releases the element back to its pool (the concrete class pools it).
  virtual void returnMe();
  virtual bool load();
  void setFillters(const std::vector<rt::BitmapFilter>& filters) override { setFilters(filters); }
  virtual void setFitScale(double s) { m_fitScale = s; }
  virtual void chgViewScale(double sx, double sy);
  void resized() override;
  void changedGeomMatrix() override;
  void resizeComplete() override {}
  void applyFocus(bool) override {}
  void changedFocus(bool) override {}
  // Links a speech-bubble border to the sibling it points at.
  virtual void initRelated();
  void changedSize() override {}
  virtual void initElement();
  virtual void resetComplete() {}
  virtual void reloadMe();
  virtual std::string getDataSrc() const { return ""; }
  void playElement(bool flag) override;
  virtual void setBaseBody(VLElement* body) { m_baseBody = body; }
  void pauseElement() override;
  virtual void viewCorrect(bool) {}

  // --- kinds the engine asks for
  virtual bool isBody() const { return false; }
  // The page's own action manager (pages make theirs before their set-up).
  virtual ActionPageManager* actionPageManager() const { return nullptr; }

  // --- accessors
  bool isDrawBGOrBorder() const override { return m_isDrawBGOrBorder; }
  bool isHaveBorder() const override { return m_isHaveBorder; }
  const std::string& type() const { return *m_type; }
  const std::string& id() const { return m_id; }
  std::uint32_t loadState() const { return m_loadState; }
  const std::string& playState() const { return *m_playState; }
  bool contentLoaded() const { return m_contentLoaded; }
  double viewScaleX() const { return m_viewScaleX; }
  double viewScaleY() const { return m_viewScaleY; }
  bool focused() const { return m_focused; }
  VLContainer* owner() const { return m_owner; }
  void setOwner(VLContainer* owner);
  VLElement* ownerPage() const;
  VLElement* ownerBody() const;
  const VLStylePtr& style() const { return m_style; }
  VLBackground* background() const { return m_background.get(); }
  VLElementEtcInfo* etcInfo() const {
    return m_hasEtcInfo ? const_cast<VLElementEtcInfo*>(&m_etcInfoData) : nullptr;
  }
  VLElementGeom* geom() const { return m_geom.get(); }
  IResizeGeom* igeom() override { return m_geom.get(); }
  ResizeBox* ibox() override { return nullptr; }
  rt::EventDispatcher* resizeDispatcher() override { return this; }
  const std::vector<std::shared_ptr<Action>>& actions() const;
  VLIcon* icon() const { return m_rare ? m_rare->icon.get() : nullptr; }
  VLScrollerInfo* scrollerInfo() const { return m_scrollerInfo.get(); }
  // The element's visibility (its extra information; shown without one).
  bool display() const { return m_hasEtcInfo ? m_etcInfoData.display() : true; }
  bool display_org() const { return m_hasEtcInfo ? m_etcInfoData.display_org() : true; }
  void setDisplay(bool show, bool authored) override;
  double opacity() const override { return m_hasEtcInfo ? m_etcInfoData.opacity() : 1; }
  // In a pool (between returnMe and the next getInstance).
  bool inPool() const { return m_inPool; }

  // Inserts directly above the background layer; none in gives none out.
  rt::DisplayObject* addNextBG(const rt::DisplayObjectPtr& d);
  // Inserts directly below the icon (on top without one); none in gives none out.
  rt::DisplayObject* addPrevIcon(const rt::DisplayObjectPtr& d);
  std::optional<rt::Rectangle> getGlobalRect() const override;

  // --- the geometry's view of the element
  rt::DisplayObject* geomDisplay() override { return this; }
  VLElementGeom* ownerGeom() const override;
  bool isTableCell() const override { return false; }
  bool displayFlag() const override { return display(); }
  bool displayOrg() const override { return display_org(); }
  IFadeLayer* backgroundFade() override { return m_background.get(); }
  IFadeLayer* iconFade() override { return icon(); }
  std::uint32_t elementLoadState() const override { return m_loadState; }
  void followLink(const LinkData& link) override;
  std::string absUrl(const std::string& url) const override;
  VLElementGeom* siblingGeomById(const std::string& id) const override;
  std::vector<Action*> pageActions() const override;

  // --- the decoration layers' view of the element
  rt::Graphics* hostGraphics() override { return &graphics(); }
  rt::Matrix hostMatrix() const override { return matrix(); }
  rt::Point viewScale() const override { return {m_viewScaleX, m_viewScaleY}; }
  // The mask element kind (not the display object's use as another's mask).
  bool isMask() const override { return *m_type == "zeto:mask"; }
  std::string bgAbsUrl(const std::string& url) const override { return absUrl(url); }
  rt::DisplayObjectContainer* iconParent() override { return this; }
  rt::Rectangle iconBox() const override { return m_geom->rect(); }
  std::string iconAbsUrl(const std::string& url) const override { return absUrl(url); }
  std::string etcId() const override { return m_id; }
  void etcSetAlpha(double a) override { setAlpha(a); }
  void etcSetVisible(bool v) override { setVisible(v); }
  std::uint32_t etcLoadState() const override { return m_loadState; }
  void etcLoad() override { load(); }
  void etcPlay() override { playElement(false); }
  void etcStopHere() override { stopRange(-1); }
  bool etcIsContainer() const override { return isContainer(); }
  // A direct child of an option box ("zeto:optionbox") shows the question group's items.
  bool etcInOptionBox() const override;
  // The activity model of the element's page; none without a page or a model.
  std::shared_ptr<VLActivity> pageActivity() const;
  // The activity item of an element comes from its page's activity model.
  std::shared_ptr<VLActivityData> etcDataById(const std::string& id) const override;
  std::shared_ptr<VLActivityData> etcQuestionItemLike(const VLActivityData& data) const override;
  bool etcIsTranslation(const VLActivityData& data) const override;

protected:
  virtual void unload();
  // Repaints and fits the content size to a natural size (NaN: the class has none).
  virtual rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN);
  // After a resize that gave no usable size (not a number, or not above 0): an automatically
  // sized element shrinks its content box to the minimum and lays out again. True when the
  // size was unusable.
  bool shrinkWhenUnsized(const rt::Point& size, bool withChildren);
  virtual void myDrawBG();
  // The clip shape of the content area; none for a plain rectangle.
  virtual rt::Shape* getContentMask();
  virtual void contentLoadComplete();
  virtual void treatError() {}
  void setIconLoaded(bool v) { m_iconLoaded = v; completionTest(); }
  void setBgLoaded(bool v) { m_bgLoaded = v; completionTest(); }
  bool allLoaded() const { return m_bgLoaded && m_iconLoaded && m_contentLoaded; }
  void setLoadState(std::uint32_t s) { m_loadState = s; }
  void setContentLoaded(bool v) { m_contentLoaded = v; }
  void setPlayState(const std::string& s) { m_playState = &sharedName(s); }
  // Marks the element as back in its pool (the pool's push).
  void setInPool(bool v) { m_inPool = v; }
  // Replaces the ordinary geometry from a subclass's constructor, once the element exists
  // (a geometry made there may then refer to the element).
  void setGeom(std::unique_ptr<VLElementGeom> geom) { m_geom = std::move(geom); }
  template <class T, class B>
  friend class VLPooled;

  // Scroll-bar options: the scrolling classes make them in their constructors.
  std::unique_ptr<VLScrollerInfo> m_scrollerInfo;
  bool m_isDrawBGOrBorder = true;
  bool m_isHaveBorder = true;

private:
  void completionTest();
  void backgroundPainted() override;
  void onIconComplete(rt::Event& e);

  // The few names elements share (tags, play states), each kept once for the program.
  static const std::string& sharedName(std::string_view name);
  std::uint32_t m_loadState = 0;
  bool m_bgLoaded = false, m_iconLoaded = false, m_contentLoaded = false;
  bool m_waitBg = false;  // loading: the background's next paint completes it
  bool m_focused = false;
  bool m_inPool = false;
  bool m_hasEtcInfo = false;  // elements with decorations have their extra information
  const std::string* m_type;
  std::string m_id;
  const std::string* m_playState = &sharedName("uninitialized");
  double m_fitScale = 1, m_viewScaleX = 1, m_viewScaleY = 1;
  VLContainer* m_owner = nullptr;
  mutable VLElement* m_ownerPage = nullptr;
  mutable VLElement* m_ownerBody = nullptr;
  VLElement* m_baseBody = nullptr;
  VLStylePtr m_style;
  std::shared_ptr<VLBackground> m_background;
  std::unique_ptr<VLElementGeom> m_geom;
  VLElementEtcInfo m_etcInfoData{this};
  // What few elements have (a content mask, actions, an icon): made when the first of them
  // is set.
  struct Rare {
    std::shared_ptr<rt::Shape> contentMask;
    std::vector<std::shared_ptr<Action>> actions;
    std::shared_ptr<VLIcon> icon;
  };
  Rare& rare();
  std::unique_ptr<Rare> m_rare;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
