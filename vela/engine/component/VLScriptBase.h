#pragma once
// VLScriptBase: the common base of the script views (the scrolling script panel and the
// one-line view): the view's rich-text flow, the six text formats of a script with the
// paragraph and flow formats, the box types of the activity words, and the span boxes that
// underline or frame those words in place of their text.
#include <memory>
#include <string>

#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "vela/engine/component/VLSyncObj.h"
#include "vela/engine/format/RichTextFormat.h"
#include "vela/widgets/mplayer/base/MPRScriptText.h"

namespace vela {

class VLScriptBase : public MPRScriptText {
public:
  VLScriptBase();
  ~VLScriptBase() override;

  // Box types, then the six formats (script normal, focused, activity word, translation
  // normal, focused, activity word). The caller's formats get decoration "none" and colour 0
  // where they have none.
  virtual void setFormat(const std::string& boxTypeEng, const std::string& boxTypeKor,
                         const std::shared_ptr<RichTextFormat>& normal, const std::shared_ptr<RichTextFormat>& focused,
                         const std::shared_ptr<RichTextFormat>& activity,
                         const std::shared_ptr<RichTextFormat>& normalKor,
                         const std::shared_ptr<RichTextFormat>& focusedKor,
                         const std::shared_ptr<RichTextFormat>& activityKor);
  // Releases the boxes over every activity word in the group's subtree.
  static void removeVLBox(VLScriptBase* view, rt::FlowGroupElement& group);
  void clear() override;

  const rt::TextFlowPtr& flow() const { return m_flow; }
  const VLScriptFormats& formats() const { return m_formats; }
  const std::optional<rt::TextFormat>& flowFormat() const { return m_format_flow; }
  const rt::TextFormat& paraFormat() const { return m_format_para; }
  const std::string& boxTypeEng() const { return m_boxType_eng; }
  const std::string& boxTypeKor() const { return m_boxType_kor; }
  // Where the composed text and the boxes are drawn.
  virtual std::shared_ptr<rt::DisplayObjectContainer> contentContainer() = 0;
  // The boxes over activity words, in layer order.
  std::vector<std::shared_ptr<class VLBox>> boxes();

protected:
  static bool drawsBoxes(const std::string& boxType);
  enum class Marker { None, Eng, Kor };
  void checkVLBox(rt::FlowGroupElement& group, bool eng, bool kor, Marker marker = Marker::None);
  // Boxes for the shown languages after a composition.
  void updateBoxes();
  void listenFlow(bool on);
  virtual void flowUpdated() = 0;
  void removeAreas();

  rt::TextFlowPtr m_flow;
  rt::TextFormat m_format_para;
  std::optional<rt::TextFormat> m_format_flow;  // none until the formats are set
  VLScriptFormats m_formats;
  std::string m_boxType_eng, m_boxType_kor;
  std::shared_ptr<rt::Sprite> m_textLayer;  // the composition container
  std::shared_ptr<rt::CompositionArea> m_area;

private:
  void onFlowUpdate(rt::Event& e);
  bool m_flowListening = false;
};

}  // namespace vela
