/*
 * Wraps a GtkEntry as a text field and turns its GTK signals into the runtime's key, change and
 * focus events. Which field has the focus is kept in one pointer shared by the fields, not read
 * from GTK, so it outlasts the window losing the keyboard. Attachment, visibility and view port
 * meet in place(), which shows the entry only when all three allow it. m_settingText marks edits
 * made by the program, so the insert and change handlers let them pass. Methods that dispatch hold
 * a shared reference, since a listener may drop the field.
 */
#include "rt/desktop/GtkTextInputField.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rt/core/Event.h"
#include "rt/desktop/GdkKeys.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/text/Utf8.h"

namespace rt {

namespace {
// Not owning: the destructor clears it when the focused field goes.
GtkTextInputField* g_focused = nullptr;
}  // namespace

GtkTextInputField::GtkTextInputField(DesktopWindow& window, const TextInputOptions& options)
    : m_window(window), m_options(options) {
  if (m_options.maxChars < 0) m_options.maxChars = 0;
  // gtk_entry_new returns a floating reference; sinking it makes the field an owner, so the entry
  // outlives its removal from the window.
  m_entryRef.reset(GTK_WIDGET(g_object_ref_sink(gtk_entry_new())));
  m_entry = m_entryRef.get();
  gtk_entry_set_visibility(GTK_ENTRY(m_entry), !m_options.displayAsPassword);
  gtk_editable_set_editable(GTK_EDITABLE(m_entry), m_options.editable);
  int hints = m_options.autoCorrect ? GTK_INPUT_HINT_SPELLCHECK : GTK_INPUT_HINT_NO_SPELLCHECK;
  switch (m_options.autoCapitalize) {
    case AutoCapitalize::Word: hints |= GTK_INPUT_HINT_UPPERCASE_WORDS; break;
    case AutoCapitalize::Sentence: hints |= GTK_INPUT_HINT_UPPERCASE_SENTENCES; break;
    case AutoCapitalize::All: hints |= GTK_INPUT_HINT_UPPERCASE_CHARS; break;
    case AutoCapitalize::None: break;
  }
  gtk_entry_set_input_hints(GTK_ENTRY(m_entry), GtkInputHints(hints));
  m_css.reset(gtk_css_provider_new());
  gtk_style_context_add_provider(gtk_widget_get_style_context(m_entry), GTK_STYLE_PROVIDER(m_css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_signal_connect(m_entry, "key-press-event", G_CALLBACK(onKey), this);
  g_signal_connect(m_entry, "key-release-event", G_CALLBACK(onKey), this);
  g_signal_connect(m_entry, "insert-text", G_CALLBACK(onInsert), this);
  g_signal_connect(m_entry, "changed", G_CALLBACK(onChanged), this);
  g_signal_connect(m_entry, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(m_entry, "focus-out-event", G_CALLBACK(onFocusOut), this);
  m_window.addNative(m_entry);
}

GtkTextInputField::~GtkTextInputField() {
  if (g_focused == this) g_focused = nullptr;
  // Signals raised while the entry leaves the window must not reach an object that is being
  // destroyed.
  g_signal_handlers_disconnect_by_data(m_entry, this);
  m_window.removeNative(m_entry);
}

void GtkTextInputField::place() {
  const bool shown = m_attached && m_visible && m_viewPort.width > 0 && m_viewPort.height > 0;
  m_window.placeNative(m_entry, shown ? std::optional<Rectangle>(m_viewPort) : std::nullopt);
  applyStyle();
}

void GtkTextInputField::applyStyle() {
  // The font fills about half the field's height, as the headless field draws it.
  const double size = m_options.fontSize > 0 ? m_options.fontSize : std::clamp(std::round(m_viewPort.height * 0.5), 8.0, 72.0);
  // Without a font size, a height of 60 gives 30, written as 15px at a window scale of 2; a height
  // of 10 gives 5, raised to 8. The padding and minimum height are zeroed so that the theme does
  // not make the entry taller than its view port.
  const std::string css = "entry { font-size: " + std::to_string(int(std::lround(size / m_window.scale()))) +
                          "px; min-height: 0; padding-top: 0; padding-bottom: 0; }";
  gtk_css_provider_load_from_data(m_css.get(), css.c_str(), -1, nullptr);
}

void GtkTextInputField::setEditable(bool e) {
  m_options.editable = e;
  gtk_editable_set_editable(GTK_EDITABLE(m_entry), e);
}

void GtkTextInputField::attach(Stage*) {
  if (m_disposed) return;
  m_attached = true;
  place();
}

void GtkTextInputField::detach() {
  // Comes first, so FOCUS_OUT listeners still see an attached field.
  releaseFocus();
  m_attached = false;
  place();
}

void GtkTextInputField::setViewPort(const Rectangle& r) {
  m_viewPort = normalViewPort(r);
  place();
}

void GtkTextInputField::setVisible(bool v) {
  m_visible = v;
  place();
}

std::string GtkTextInputField::text() const { return gtk_entry_get_text(GTK_ENTRY(m_entry)); }

void GtkTextInputField::setText(const std::string& t) {
  if (m_disposed) return;
  // gtk_entry_set_text emits insert-text and changed before it returns; the flag keeps the first
  // from applying maxChars and the second from sending CHANGE.
  m_settingText = true;
  gtk_entry_set_text(GTK_ENTRY(m_entry), oneLine(t).c_str());
  gtk_editable_set_position(GTK_EDITABLE(m_entry), -1);
  m_settingText = false;
}

int GtkTextInputField::selectionActiveIndex() const { return gtk_editable_get_position(GTK_EDITABLE(m_entry)); }

// Counted in characters, like the caret; with nothing selected it equals the caret.
int GtkTextInputField::selectionAnchorIndex() const {
  int bound = 0;
  g_object_get(m_entry, "selection-bound", &bound, nullptr);
  return bound;
}

// Clamped to the text: with 5 characters, (-2, 9) selects 0 to 5. A negative end would otherwise
// mean the end of the text to GTK.
void GtkTextInputField::selectRange(int anchor, int active) {
  const int n = int(gtk_entry_get_text_length(GTK_ENTRY(m_entry)));
  // GtkEntry keeps the selection's bound at the first position and the caret at the second.
  gtk_editable_select_region(GTK_EDITABLE(m_entry), std::clamp(anchor, 0, n), std::clamp(active, 0, n));
}

void GtkTextInputField::assignFocus() {
  if (m_disposed || !m_attached || g_focused == this) return;
  auto keep = shared_from_this();
  if (GtkTextInputField* old = g_focused) {
    auto keepOld = old->shared_from_this();
    // Cleared before the dispatch, so the GTK focus-out that the old entry gets later finds
    // nothing to release and FOCUS_OUT is not sent twice.
    g_focused = nullptr;
    FocusEvent out(FocusEvent::FOCUS_OUT);
    old->dispatchEvent(out);
    if (g_focused) return;  // a listener moved the focus elsewhere
  }
  // Set before the grab, which emits focus-in-event: onFocusIn then calls this method again and it
  // returns at the top.
  g_focused = this;
  // A text selected before the focus came stays selected (GTK would select all).
  const int anchor = selectionAnchorIndex(), active = selectionActiveIndex();
  gtk_widget_grab_focus(m_entry);
  selectRange(anchor, active);
  FocusEvent in(FocusEvent::FOCUS_IN);
  dispatchEvent(in);
}

void GtkTextInputField::releaseFocus() {
  if (g_focused != this) return;
  auto keep = shared_from_this();
  // Cleared before the GTK focus moves, because the move brings onFocusOut back here.
  g_focused = nullptr;
  if (gtk_widget_has_focus(m_entry)) gtk_widget_grab_focus(m_window.drawingArea());
  FocusEvent out(FocusEvent::FOCUS_OUT);
  dispatchEvent(out);
}

bool GtkTextInputField::hasFocus() const { return g_focused == this; }

void GtkTextInputField::dispose() {
  if (m_disposed) return;
  // Runs before m_disposed is set and the listeners are removed, so a focused field still reports
  // FOCUS_OUT.
  detach();
  m_disposed = true;
  m_next = nullptr;
  removeAllEventListeners();
}

gboolean GtkTextInputField::onFocusIn(GtkWidget*, GdkEvent*, gpointer p) {
  static_cast<GtkTextInputField*>(p)->assignFocus();  // the learner clicked into the field
  return FALSE;
}

gboolean GtkTextInputField::onFocusOut(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<GtkTextInputField*>(p);
  // The window losing the screen's focus keeps the field's; a click elsewhere in it does not.
  GtkWidget* top = gtk_widget_get_toplevel(self->m_entry);
  if (GTK_IS_WINDOW(top) && gtk_window_get_focus(GTK_WINDOW(top)) == self->m_entry) return FALSE;
  self->releaseFocus();
  return FALSE;
}

// Serves both press and release; returning TRUE keeps the event from the entry.
gboolean GtkTextInputField::onKey(GtkWidget*, GdkEventKey* e, gpointer p) {
  auto* self = static_cast<GtkTextInputField*>(p);
  if (self->m_disposed) return TRUE;
  auto keep = self->shared_from_this();
  const bool down = e->type == GDK_KEY_PRESS;
  const bool ret = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter;
  if (ret && self->m_options.returnKeyLabel == ReturnKeyLabel::Next) {
    // The press below sends both KEY_DOWN and KEY_UP, so the real release is swallowed. The
    // next-focus handler runs unless KEY_UP was cancelled or a listener disposed the field.
    if (!down) return TRUE;
    KeyboardEvent kd(KeyboardEvent::KEY_DOWN, Keyboard::NEXT, 0);
    self->dispatchEvent(kd);
    if (self->m_disposed) return TRUE;
    KeyboardEvent ku(KeyboardEvent::KEY_UP, Keyboard::NEXT, 0);
    if (self->dispatchEvent(ku) && self->m_next && !self->m_disposed) {
      // Copied because the handler may replace m_next or dispose the field, which clears it, while
      // it runs.
      auto handler = self->m_next;
      handler(*self);
    }
    return TRUE;
  }
  KeyboardEvent k(down ? KeyboardEvent::KEY_DOWN : KeyboardEvent::KEY_UP, keyCodeOf(e->keyval),
                  gdk_keyval_to_unicode(e->keyval));
  k.ctrlKey = e->state & GDK_CONTROL_MASK;
  k.shiftKey = e->state & GDK_SHIFT_MASK;
  k.altKey = e->state & GDK_MOD1_MASK;
  const bool go = self->dispatchEvent(k);
  return (down && !go) || self->m_disposed;  // a cancelled key down types nothing
}

// Runs before the text enters the entry. With maxChars 5 and 3 characters present, allowed is 2,
// so typing or pasting "abcd" inserts "ab". A maxChars of 0 leaves allowed at -1, meaning no
// limit.
void GtkTextInputField::onInsert(GtkEditable* e, char* text, int length, int* position, gpointer p) {
  auto* self = static_cast<GtkTextInputField*>(p);
  if (self->m_settingText) return;
  // GTK passes a negative length for zero-terminated text; otherwise the text need not end with a
  // zero.
  const std::string given = length < 0 ? std::string(text) : std::string(text, std::size_t(length));
  std::string typed = oneLine(given);
  int allowed = -1;
  if (self->m_options.maxChars > 0)
    allowed = std::max(0, self->m_options.maxChars - int(gtk_entry_get_text_length(GTK_ENTRY(e))));
  if (allowed >= 0 && utf8::length(typed) > allowed)
    typed = typed.substr(0, std::size_t(utf8::offsets(typed)[std::size_t(allowed)]));
  if (typed == given) return;
  // Inserts what fits in place of what was typed.
  g_signal_stop_emission_by_name(e, "insert-text");
  if (typed.empty()) return;
  // Blocked so that the corrected text does not come back through this handler. The nested insert
  // also advances position, which GTK reads for the caret.
  g_signal_handlers_block_by_func(e, reinterpret_cast<gpointer>(&GtkTextInputField::onInsert), p);
  gtk_editable_insert_text(e, typed.c_str(), int(typed.size()), position);
  g_signal_handlers_unblock_by_func(e, reinterpret_cast<gpointer>(&GtkTextInputField::onInsert), p);
}

void GtkTextInputField::onChanged(GtkEditable*, gpointer p) {
  auto* self = static_cast<GtkTextInputField*>(p);
  if (self->m_settingText || self->m_disposed) return;
  auto keep = self->shared_from_this();
  Event e(Event::CHANGE);
  self->dispatchEvent(e);
}

}  // namespace rt
