#pragma once
// VLStageInput: the hidden native text-input field behind an answer field, and the proxy
// display object over the field's typed text that takes taps. It passes the native text to
// its field on every keystroke, handles the Enter and Next keys, places the caret at taps
// and blinks the one caret shape that all fields share.
#include <memory>
#include <string>

#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "rt/text/TextInputField.h"
#include "vela/engine/VLStyle.h"
#include "rt/core/Connection.h"

namespace vela {

class VLInput;

class VLStageInput : public rt::Sprite {
public:
  explicit VLStageInput(VLInput* input);
  ~VLStageInput() override;

  // The native maximum length: length plus VLConfig::extraLenForSA (the style is not used).
  void setStyle(const VLStylePtr& style, int length);
  void setSize(double width, double height);
  void setFocus(bool focus);
  void clear();
  void initText(const std::string& text);
  void unload();

  const rt::TextInputFieldPtr& nativeField() const { return m_stageTxt; }
  std::string text() const { return m_stageTxt ? m_stageTxt->text() : std::string(); }
  void setNativeText(const std::string& text, int caret);

  // The caret shared by all fields, and its blink counter.
  static const std::shared_ptr<rt::Shape>& cursor();
  static unsigned cursorCount() { return ms_cursorCnt; }
  static void resetBlink() { ms_cursorCnt = 0; }

protected:
  void onStageChanged(rt::Stage* stage) override;

private:
  void makeField();
  void onKeyDown(rt::Event& e);
  void onKeyUp(rt::Event& e);
  void onChange(rt::Event& e);
  void onFocusIn(rt::Event& e);
  void onFocusOut(rt::Event& e);
  void onStageUp(rt::Event& e);
  void onFrame(rt::Event& e);
  void listenFrames(bool on);
  void listenStage(bool on);
  void removeCaret();

  static inline unsigned ms_cursorCnt = 0;
  VLInput* m_input;
  rt::TextInputFieldPtr m_stageTxt;
  double m_w = 0, m_h = 0;
  bool m_frames = false, m_stageListening = false;
  std::weak_ptr<rt::EventDispatcher> m_stage;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
