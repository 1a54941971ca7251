#pragma once
// VLLineElement ("zeto:line"): a connector line between two sibling elements, described by its
// "data" attribute in the line format (type, way points, anchors with their sides, caps, pen).
// It follows the animated geometry of the two elements it links and redraws itself, unless it
// is locked. Its box is the line's bounds; animations change only its alpha.
#include <memory>
#include <string>

#include "vela/common/draw/LineInfo.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLLineElement : public VLPooled<VLLineElement, VLElement> {
public:
  static constexpr const char* TAG = "zeto:line";
  VLLineElement();
  ~VLLineElement() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void initRelated() override;
  bool load() override;
  void returnMe() override;

  const LineInfoPtr& lineInfo() const { return m_lineInfo; }
  bool locked() const { return m_locked; }
  void setLocked(bool v) { m_locked = v; }
  VLElement* startElement() const { return m_startElement.lock().get(); }
  VLElement* endElement() const { return m_endElement.lock().get(); }
  const std::string& startElementID() const { return m_startElementID; }
  const std::string& endElementID() const { return m_endElementID; }
  // Relinks the line (none for a free end); it redraws at the next change.
  void setElement(VLElement* start, VLElement* end);
  void setLineInfo(const LineInfo& info);

protected:
  void unload() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  void listen(VLElement* e, bool on);
  void forget();
  void onGeomChanged(rt::Event& e);

  LineInfoPtr m_lineInfo;
  std::string m_startElementID, m_endElementID;
  std::weak_ptr<VLElement> m_startElement, m_endElement;
  bool m_locked = false;
  bool m_initedRelate = false;
};

}  // namespace vela
