#pragma once
// TextInputField: the platform's native single-line text-input field, placed over a
// viewport rectangle in stage pixels. It owns the keyboard while it has the focus.
//
// Events (on the field): FocusEvent FOCUS_IN / FOCUS_OUT; KeyboardEvent KEY_DOWN / KEY_UP
// (cancelable: a cancelled key down types nothing); Event CHANGE after the learner changed
// the text (not after setText). The return key of a field whose return label is Next
// sends Keyboard::NEXT; after its key up (unless cancelled) the field calls its next-focus
// handler, through which the engine moves the focus.
#include <functional>
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Geom.h"

namespace rt {

class Stage;

enum class ReturnKeyLabel { Default, Done, Go, Next, Search };
enum class AutoCapitalize { None, Word, Sentence, All };

struct TextInputOptions {
  bool autoCorrect = false;
  AutoCapitalize autoCapitalize = AutoCapitalize::None;
  ReturnKeyLabel returnKeyLabel = ReturnKeyLabel::Next;
  bool displayAsPassword = false;
  bool editable = true;
  std::string locale = "ko";
  int maxChars = 0;  // 0: no limit
  double fontSize = 0;  // stage pixels; 0: from the field's height
};

class TextInputField : public EventDispatcher {
public:
  // A field from the host's factory, or the headless field when the host set none.
  static std::shared_ptr<TextInputField> create(const TextInputOptions& options = {});
  using Factory = std::function<std::shared_ptr<TextInputField>(const TextInputOptions&)>;
  static void setFactory(Factory f);

  ~TextInputField() override = default;

  // Rules every host's field keeps: text is valid UTF-8 on one line; a viewport given by
  // corners in any order is the same rectangle.
  static std::string oneLine(const std::string& text);
  static Rectangle normalViewPort(const Rectangle& r);

  // --- settings
  virtual const TextInputOptions& options() const = 0;
  virtual int maxChars() const = 0;
  // Limits what the learner types (code points); text set by setText is kept whole.
  virtual void setMaxChars(int n) = 0;
  virtual void setLocale(const std::string& locale) = 0;
  virtual void setEditable(bool e) = 0;
  virtual void setReturnKeyLabel(ReturnKeyLabel l) = 0;

  // --- placement
  virtual void attach(Stage* stage) = 0;  // shown over the stage
  virtual void detach() = 0;              // hidden; loses the focus
  virtual bool attached() const = 0;
  virtual Rectangle viewPort() const = 0;
  virtual void setViewPort(const Rectangle& stagePixels) = 0;
  virtual bool visible() const = 0;
  virtual void setVisible(bool v) = 0;

  // --- text and selection (code point indices)
  virtual std::string text() const = 0;
  // Replaces the text (line breaks removed: the field has one line); the caret goes to the
  // end. Sends no CHANGE.
  virtual void setText(const std::string& t) = 0;
  virtual int selectionAnchorIndex() const = 0;
  virtual int selectionActiveIndex() const = 0;
  // Clamped to the text; the active end is where the caret shows.
  virtual void selectRange(int anchor, int active) = 0;

  // --- focus
  // Takes the keyboard focus (only while attached); the field that had it gets FOCUS_OUT.
  virtual void assignFocus() = 0;
  virtual void releaseFocus() = 0;
  virtual bool hasFocus() const = 0;
  // Called after the Next key's key up; the engine moves the focus there.
  virtual void setNextFocusHandler(std::function<void(TextInputField&)> h) = 0;

  // Detaches and stops all events for good.
  virtual void dispose() = 0;
  virtual bool disposed() const = 0;
};

using TextInputFieldPtr = std::shared_ptr<TextInputField>;

}  // namespace rt
