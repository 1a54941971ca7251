#pragma once
// GtkTextInputField: the native text-input field of the desktop host, a GtkEntry placed over
// the stage at its viewport. It keeps the headless field's rules: the limit applies to what
// the learner types (setText keeps its text whole), CHANGE only after the learner's edits,
// a cancelled key down types nothing, the return key of a Next field sends Keyboard::NEXT and
// then calls the next-focus handler, and one field at a time holds the focus.
#include <gtk/gtk.h>

#include "rt/display/CairoHandles.h"

#include <functional>
#include <memory>
#include <string>

#include "rt/text/TextInputField.h"

namespace rt {

class DesktopWindow;

class GtkTextInputField : public TextInputField {
public:
  GtkTextInputField(DesktopWindow& window, const TextInputOptions& options);
  ~GtkTextInputField() override;

  const TextInputOptions& options() const override { return m_options; }
  int maxChars() const override { return m_options.maxChars; }
  void setMaxChars(int n) override { m_options.maxChars = n < 0 ? 0 : n; }
  void setLocale(const std::string& l) override { m_options.locale = l; }
  void setEditable(bool e) override;
  void setReturnKeyLabel(ReturnKeyLabel l) override { m_options.returnKeyLabel = l; }

  void attach(Stage* stage) override;
  void detach() override;
  bool attached() const override { return m_attached; }
  Rectangle viewPort() const override { return m_viewPort; }
  void setViewPort(const Rectangle& r) override;
  bool visible() const override { return m_visible; }
  void setVisible(bool v) override;

  std::string text() const override;
  void setText(const std::string& t) override;
  int selectionAnchorIndex() const override;
  int selectionActiveIndex() const override;
  void selectRange(int anchor, int active) override;

  void assignFocus() override;
  void releaseFocus() override;
  bool hasFocus() const override;
  void setNextFocusHandler(std::function<void(TextInputField&)> h) override { m_next = std::move(h); }

  void dispose() override;
  bool disposed() const override { return m_disposed; }

  GtkWidget* entry() const { return m_entry; }

private:
  static gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static void onInsert(GtkEditable* e, char* text, int length, int* position, gpointer self);
  static void onChanged(GtkEditable*, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer self);
  void place();
  void applyStyle();

  DesktopWindow& m_window;
  TextInputOptions m_options;
  GObjectPtr<GtkWidget> m_entryRef;  // owns the entry
  GtkWidget* m_entry = nullptr;
  GObjectPtr<GtkCssProvider> m_css;
  Rectangle m_viewPort;
  bool m_visible = true, m_attached = false, m_disposed = false;
  bool m_settingText = false;
  std::function<void(TextInputField&)> m_next;
};

}  // namespace rt
