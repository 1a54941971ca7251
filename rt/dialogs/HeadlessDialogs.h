#pragma once
// HeadlessDialogs: dialogs of the headless host and the tests.
//
// Every alert and toast is logged (log(), and the printer callback, one line each). An alert
// takes the next scripted answer from the queue; the answer is delivered on the loop thread
// after alert() returns. With no scripted answer queued the alert is "unanswered": it stays
// pending until answer() or dismiss() (or, with setDismissUnanswered(true), it is dismissed at
// once). A dismissed alert answers DISMISSED, which callers count as a cancel.
// A save dialog is logged too; it writes into the save folder (setSaveFolder) under the
// suggested name's last path part and answers that path, or, without a folder, answers as
// cancelled.
// An observer (setObserver) hears of every alert shown, answered or dismissed and of every
// toast: the application draws them on the stage from it, as a device would show them.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/dialogs/Dialogs.h"

namespace rt {

class HeadlessDialogs : public Dialogs {
public:
  struct Record {
    enum class Kind { Alert, Toast, Save } kind = Kind::Alert;
    AlertId id = 0;                    // alerts only
    std::string title;
    std::string message;               // the alert's message, the toast's text or the suggested name
    std::vector<std::string> buttons;
    int durationCode = 0;              // toasts only
    double shownAt = 0;                // the runtime's clock (ms) when shown
    std::optional<std::string> answer; // alerts: set once answered; saves: the path written ("" cancelled)
    std::size_t bytes = 0;             // saves only
  };
  using Printer = std::function<void(const std::string& line)>;
  using Observer = std::function<void(const Record& changed)>;
  // How long a toast of a duration code shows (ms): 1 (short) 2000, anything else 3500.
  static double toastDuration(int durationCode) { return durationCode == 1 ? 2000 : 3500; }

  HeadlessDialogs() = default;

  // Makes one and registers it with the runtime as Dialogs and as HeadlessDialogs.
  static std::shared_ptr<HeadlessDialogs> install(Runtime& runtime);

  AlertId alert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                AnswerFn onAnswer) override;
  void toast(const std::string& text, int durationCode = 1) override;
  void saveFile(const std::string& suggestedName, std::vector<std::uint8_t> bytes, SaveFn onSaved) override;
  // Where save dialogs write (empty: they are cancelled).
  void setSaveFolder(std::string folder) { m_saveFolder = std::move(folder); }

  // --- the script
  // An answer for the next alert shown: a button index as text ("0"), or DISMISSED.
  void queueAnswer(const std::string& buttonIndex) { m_script.push_back(buttonIndex); }
  std::size_t queuedAnswers() const { return m_script.size(); }
  void setDismissUnanswered(bool on) { m_dismissUnanswered = on; }

  // --- answering pending alerts (the oldest one when no id is given); false when none is pending
  // or the index names no button of that alert.
  bool answer(const std::string& buttonIndex);
  bool answer(AlertId id, const std::string& buttonIndex);
  bool dismiss() { return answer(DISMISSED); }
  void dismissAll();
  std::vector<AlertId> pending() const;
  const Record* record(AlertId id) const;

  // --- what was shown
  const std::vector<Record>& log() const { return m_log; }
  std::vector<std::string> logLines() const;  // the printed lines, in order
  void setPrinter(Printer p) { m_printer = std::move(p); }
  void setObserver(Observer o) { m_observer = std::move(o); }
  void clearLog();

  static std::string describe(const Record& r);

private:
  struct Pending {
    AlertId id;
    AnswerFn fn;
    bool scheduled = false;  // a scripted answer is on its way
  };
  bool validAnswer(const Record& r, const std::string& buttonIndex) const;
  void deliver(AlertId id, const std::string& buttonIndex);
  void print(const std::string& line);
  void notify(const Record& r);
  Record* find(AlertId id);

  std::deque<std::string> m_script;
  bool m_dismissUnanswered = false;
  std::string m_saveFolder;
  std::vector<Pending> m_pending;  // shown, not yet answered (or answer not yet delivered)
  std::vector<Record> m_log;
  std::vector<std::string> m_lines;
  Printer m_printer;
  Observer m_observer;
  AlertId m_nextId = 1;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace rt
