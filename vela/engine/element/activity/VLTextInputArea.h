#pragma once
// VLTextInputArea ("zeto:textarea"): a plain editable text field on a page. The element with
// the id "activity_subject" is a one-line title whose text is cut to its width; every other
// one is a multi-line field that wraps and scrolls vertically, by touch, by two scroll
// buttons of the page and to keep the caret's line in view. When the soft keyboard opens over
// it, the multi-line field moves its page slot up and shortens its view to the part above
// the keyboard. Typing comes through the runtime's text-input field (the platform's field,
// Korean input included), which holds the text with its line breaks as U+2029.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/Connection.h"
#include "rt/display/Shape.h"
#include "rt/text/TextField.h"
#include "rt/text/TextInputField.h"
#include "vela/engine/element/base/IPageTextArea.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLButton;
class VLScroller;

class VLTextInputArea final : public VLPooled<VLTextInputArea, VLElement>, public IPageTextArea {
public:
  static constexpr const char* TAG = "zeto:textarea";
  static constexpr double BUTTON_STEP = 10;  // px a frame while a scroll button is held
  static constexpr double CUT_GAP = 5;       // the one-line text ends this far inside the width

  VLTextInputArea();
  ~VLTextInputArea() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void initElement() override;
  void resetComplete() override;
  void returnMe() override;

  // IPageTextArea / IPageEditable
  bool isEditable() const override { return m_editable; }
  void setEditable(bool editable) override;
  std::string getInputText() const override;
  void setText(const std::string& text) override;

  // One-line cut: the longest prefix, in whole grapheme clusters, whose last character ends
  // left of limit as measure lays it out (measure(text) gives that right edge).
  static std::string cutToWidth(const std::string& text, double limit,
                                const std::function<double(const std::string&)>& measure);

  // --- state (tests and hosts)
  bool singleLine() const { return m_single; }
  rt::TextField* field() const { return m_field.get(); }
  rt::TextInputField* input() const { return m_native.get(); }
  VLScroller* scroller() const { return m_scroller.get(); }
  bool hasFocus() const;
  std::optional<double> keyboardHeight() const { return m_kbHeight; }

protected:
  void unload() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  rt::DisplayObject* slot() const;
  void setSlotY(double y);
  void applySettings();
  void onAdded();
  void onRemoved();
  void onPress(rt::MouseEvent& e);
  void onStageRelease(rt::MouseEvent& e);
  void focusField();
  void dropFocus();
  void onNativeChange();
  void onNativeKey(rt::KeyboardEvent& e);
  void showText();
  void cutSingleLine();
  void onFrame();
  void fitScroller();
  void setButtons();
  void keyboardAdjust();
  void onKeyboardActivating(rt::Event& e);
  void onKeyboardDeactivate();
  void onButtonState(VLButton* b);
  void onButtonFrame();
  void stopButtonScroll();
  void releaseButtons();
  double lineHeight() const;
  int caretLine() const;
  void placeNative();

  bool m_single = false;
  bool m_editable = true;
  std::string m_text;  // with "\n"
  std::shared_ptr<rt::TextField> m_field;
  std::shared_ptr<rt::Shape> m_caret;
  rt::TextInputFieldPtr m_native;
  std::shared_ptr<VLScroller> m_scroller;
  std::weak_ptr<VLButton> m_upBtn, m_downBtn;
  VLButton* m_pressedBtn = nullptr;
  int m_drawnSelStart = -1, m_drawnSelEnd = -1;
  double m_drawnTextH = -1;
  std::optional<double> m_pressY;
  std::optional<double> m_kbHeight;
  int m_settle = 0;
  rt::Connections m_stageConns, m_nativeConns, m_btnConns;
  rt::Connection m_frameConn, m_btnFrameConn, m_addedConn, m_removedConn, m_pressConn, m_scrollConn;
};

}  // namespace vela
