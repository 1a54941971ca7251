#pragma once
// HeadlessTextInputField: the text-input field without a device. It keeps the text,
// selection and focus like a real field and takes its keystrokes from a ScriptedKeyboard.
// While attached and visible it draws itself over the stage (the stage's NativeLayer) at its
// viewport, as a native field looks: a white box, its text, and while it has the focus an
// accent border, the selection and the caret.
#include <functional>
#include <memory>
#include <string>

#include "rt/display/DisplayObject.h"
#include "rt/text/TextInputField.h"

namespace rt {

class Sprite;
class TextField;

class HeadlessTextInputField : public TextInputField {
public:
  explicit HeadlessTextInputField(const TextInputOptions& options = {});
  ~HeadlessTextInputField() override;

  const TextInputOptions& options() const override { return m_options; }
  int maxChars() const override { return m_options.maxChars; }
  void setMaxChars(int n) override { m_options.maxChars = n < 0 ? 0 : n; }
  void setLocale(const std::string& l) override { m_options.locale = l; }
  void setEditable(bool e) override { m_options.editable = e; redraw(); }
  void setReturnKeyLabel(ReturnKeyLabel l) override { m_options.returnKeyLabel = l; }

  void attach(Stage* stage) override;
  void detach() override;
  bool attached() const override { return m_attached; }
  Rectangle viewPort() const override { return m_viewPort; }
  void setViewPort(const Rectangle& r) override;
  bool visible() const override { return m_visible; }
  void setVisible(bool v) override { m_visible = v; redraw(); }
  Stage* stage() const { return m_stage; }

  std::string text() const override { return m_text; }
  void setText(const std::string& t) override;
  int selectionAnchorIndex() const override { return m_anchor; }
  int selectionActiveIndex() const override { return m_active; }
  void selectRange(int anchor, int active) override;

  void assignFocus() override;
  void releaseFocus() override;
  bool hasFocus() const override;
  void setNextFocusHandler(std::function<void(TextInputField&)> h) override { m_next = std::move(h); }

  void dispose() override;
  bool disposed() const override { return m_disposed; }

  // --- what the scripted keyboard does to the focused field
  // Types one character (key down, insertion over the selection within the limit, CHANGE
  // when the text changed, key up).
  void typeCharacter(char32_t c);
  // A key without text: BACKSPACE, DELETE, LEFT, RIGHT, ENTER, NEXT and others.
  void pressKey(std::uint32_t keyCode);
  // The field holding the focus, or null.
  static HeadlessTextInputField* focused();

  // What it draws over the stage (null while not shown); stage pixels, at the viewport.
  std::shared_ptr<DisplayObject> view() const;
  // The font size the text is drawn at.
  double drawnFontSize() const;

  static constexpr std::uint32_t ACCENT = 0x1E88E5;     // focus border and caret
  static constexpr std::uint32_t SELECTION = 0xBBDEFB;  // behind selected text

private:
  void redraw();
  int length() const;
  void replaceSelection(const std::string& with);
  bool sendKey(const char* type, std::uint32_t keyCode, std::uint32_t charCode);
  void changed();

  TextInputOptions m_options;
  std::string m_text;
  int m_anchor = 0, m_active = 0;
  Rectangle m_viewPort;
  bool m_visible = true, m_attached = false, m_disposed = false;
  Stage* m_stage = nullptr;
  std::function<void(TextInputField&)> m_next;
  std::shared_ptr<Sprite> m_view;
  std::shared_ptr<TextField> m_shownText;
};

// Drives the focused headless field as a learner at a keyboard would.
class ScriptedKeyboard {
public:
  // Types each character of a UTF-8 text into the focused field; false when none has it.
  static bool type(const std::string& text);
  static bool press(std::uint32_t keyCode);
  // The return key: Next on a field whose return label is Next, else Enter.
  static bool pressReturn();
  static bool select(int anchor, int active);
  // The learner leaves the field (taps elsewhere).
  static void blur();
};

}  // namespace rt
