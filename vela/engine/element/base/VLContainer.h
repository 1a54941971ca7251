#pragma once
// VLContainer: an element with children. It builds its node's child nodes into elements through
// the tag factory, completes once its displayed children have completed, finds children by id,
// name or type, and passes play, pause, reset, reload, resize and size changes down its subtree.
#include <memory>
#include <string>
#include <vector>

#include "vela/engine/element/base/VLElement.h"

namespace vela {

class VLContainer : public VLElement {
public:
  VLContainer(std::string type, bool withDecorations = true, std::unique_ptr<VLElementGeom> geom = nullptr);

  // A new list of the content box's element children, in document order.
  virtual std::vector<VLElement*> childElements() const;
  std::vector<Action*> allActions() const override;
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  rt::Point getContentPt(const rt::Point& stagePt) const;
  rt::Point getGlobalPt(const rt::Point& contentPt) const;
  VLElement* getChildByID(const std::string& id, bool deep) const;
  VLElement* getElementByName(const std::string& name, bool deep) const;
  void getChildrenByType(const std::string& type, std::vector<VLElement*>& out) const;
  void initElement() override;
  void reloadMe() override;
  bool load() override;
  void chgViewScale(double sx, double sy) override;
  void setFitScale(double s) override;
  void changedSize() override;
  void setBaseBody(VLElement* body) override;
  void playElement(bool flag) override;
  void pauseElement() override;

  bool isContainer() const override { return true; }
  std::vector<VLElementGeom*> childGeoms() const override;
  bool isQuestionGroup() const override { return id() == "activity_question"; }
  rt::Sprite* contentBox() const { return m_contentBox.get(); }

protected:
  virtual void childComplete(VLElement* child);
  // Builds the node's children and consumes them from the document; the first child whose
  // set-up fails stops it with that error.
  virtual SetupResult parseChild(pugi::xml_node& node);
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  void listenTo(VLElement* child);
  void stopListening(VLElement* child);

private:
  // True when every shown child has loaded.
  bool childrenLoaded();
  std::shared_ptr<rt::Sprite> m_contentBox;
  // Children before this index were seen loaded (or hidden) since the last load().
  std::size_t m_loadedUpTo = 0;
};

}  // namespace vela
