#pragma once
// Dialogs: native alerts and toasts.
//
// alert() shows a dialog with a title, a message and button labels (the first button has the
// index 0). It is answered later, on the loop thread, exactly once, with the index of the button
// pressed as text ("0", "1", ...), or with DISMISSED ("-1") when it was closed without a button.
// Callers treat DISMISSED as a cancel. An alert still open when the service goes away is never
// answered.
// toast() shows a short text; the duration code is the platform's (1: short).
// saveFile() offers a byte buffer to be saved under a suggested file name; the person picks
// where. It is answered later, on the loop thread, exactly once, with the path written, or with
// an empty text when the dialog was cancelled or the file could not be written.
// Dialogs are always supported.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rt {

class Dialogs {
public:
  static constexpr const char* DISMISSED = "-1";
  using AlertId = std::uint64_t;
  using AnswerFn = std::function<void(const std::string& buttonIndex)>;
  using SaveFn = std::function<void(const std::string& savedPath)>;

  virtual ~Dialogs() = default;
  virtual bool isSupported() const { return true; }
  // Returns an identifier for answering or dismissing it.
  virtual AlertId alert(const std::string& title, const std::string& message,
                        const std::vector<std::string>& buttons, AnswerFn onAnswer) = 0;
  virtual void toast(const std::string& text, int durationCode = 1) = 0;
  virtual void saveFile(const std::string& suggestedName, std::vector<std::uint8_t> bytes, SaveFn onSaved) = 0;
};

}  // namespace rt
