#pragma once
// VLScriptText: the one-line script view of the player's script strip. It shows only the
// line it is given, script over translation, centred vertically in its size.
#include <memory>

#include "vela/engine/component/VLScriptBase.h"

namespace vela {

class VLScriptText : public VLScriptBase {
public:
  VLScriptText();
  ~VLScriptText() override;

  // Shows a line (none: nothing) with the element's speaker flags.
  void setSyncObj(const VLSyncObjPtr& line, const VLSpeakerInfo& speaker);
  const VLSyncObjPtr& syncObj() const { return m_syncObj; }
  void setViewEng(bool v) override;
  void setViewKor(bool v) override;
  void setLoadLang(bool eng, bool kor, bool reload) override;
  void setViewLang(bool eng, bool kor, bool sub) override;
  void setFormat(const std::string& boxTypeEng, const std::string& boxTypeKor,
                 const std::shared_ptr<RichTextFormat>& normal, const std::shared_ptr<RichTextFormat>& focused,
                 const std::shared_ptr<RichTextFormat>& activity, const std::shared_ptr<RichTextFormat>& normalKor,
                 const std::shared_ptr<RichTextFormat>& focusedKor,
                 const std::shared_ptr<RichTextFormat>& activityKor) override;
  void load() override;
  void resize(double width, double height) override;
  void clear() override;
  void destory() override;
  std::shared_ptr<rt::DisplayObjectContainer> contentContainer() override;

private:
  void flowUpdated() override { updateBoxes(); }

  VLSyncObjPtr m_syncObj;
  VLSpeakerInfo m_viewSpeaker;
};

}  // namespace vela
