/*
 * Stands in for native dialogs by logging what would be shown and answering from a script or on
 * demand. alert() writes a Record to the log and a Pending that holds the callback; a scripted
 * answer is posted to the loop, while an alert without one waits for answer() or dismissAll().
 * Both ways end in deliver(), which removes the Pending, fills in the Record, tells the observer
 * and then calls the callback. Toasts and saves have no Pending: a save is written at once and
 * only its answer is posted.
 */
#include "rt/dialogs/HeadlessDialogs.h"

#include <algorithm>
#include <fstream>

#include "rt/core/Trace.h"

namespace rt {

std::shared_ptr<HeadlessDialogs> HeadlessDialogs::install(Runtime& runtime) {
  auto d = std::make_shared<HeadlessDialogs>();
  runtime.setService<Dialogs>(d);
  runtime.setService<HeadlessDialogs>(d);
  return d;
}

std::string HeadlessDialogs::describe(const Record& r) {
  if (r.kind == Record::Kind::Toast)
    return "toast \"" + r.message + "\" (" + std::to_string(r.durationCode) + ")";
  if (r.kind == Record::Kind::Save) return "save \"" + r.message + "\" (" + std::to_string(r.bytes) + " bytes)";
  std::string s = "alert #" + std::to_string(r.id) + " \"" + r.title + "\" \"" + r.message + "\"";
  for (auto& b : r.buttons) s += " [" + b + "]";
  return s;
}

HeadlessDialogs::AlertId HeadlessDialogs::alert(const std::string& title, const std::string& message,
                                                const std::vector<std::string>& buttons, AnswerFn onAnswer) {
  AlertId id = m_nextId++;
  Record r;
  r.kind = Record::Kind::Alert;
  r.id = id;
  r.title = title;
  r.message = message;
  r.buttons = buttons;
  if (Runtime* rt = Runtime::currentOrNull()) r.shownAt = rt->getTimer();
  m_log.push_back(r);
  print(describe(r));
  m_pending.push_back(Pending{id, std::move(onAnswer)});

  std::optional<std::string> scripted;
  if (!m_script.empty()) {
    scripted = m_script.front();
    m_script.pop_front();
    // The answer has left the queue already, so an invalid one is used up and not kept for the
    // next alert.
    if (!validAnswer(m_log.back(), *scripted)) {
      trace("dialogs: scripted answer ", *scripted, " names no button of alert #", id, "; dismissed");
      scripted = DISMISSED;
    }
  } else if (m_dismissUnanswered) {
    scripted = DISMISSED;
  }
  if (scripted) {
    // Marks the alert as taken, so pending() and answer() pass over it until the posted delivery
    // runs.
    m_pending.back().scheduled = true;
    if (Runtime* rt = Runtime::currentOrNull()) {
      // The task may outlive this object; m_alive goes with it, and the expired weak pointer then
      // keeps the lambda from using a dead this.
      std::weak_ptr<int> alive = m_alive;
      std::string answerText = *scripted;
      rt->post([this, alive, id, answerText] {
        if (!alive.expired()) deliver(id, answerText);
      });
    }
  }
  if (const Record* shown = record(id)) notify(*shown);
  return id;
}

void HeadlessDialogs::toast(const std::string& text, int durationCode) {
  Record r;
  r.kind = Record::Kind::Toast;
  r.message = text;
  r.durationCode = durationCode;
  if (Runtime* rt = Runtime::currentOrNull()) r.shownAt = rt->getTimer();
  m_log.push_back(r);
  print(describe(r));
  notify(r);
}

void HeadlessDialogs::saveFile(const std::string& suggestedName, std::vector<std::uint8_t> bytes, SaveFn onSaved) {
  Record r;
  r.kind = Record::Kind::Save;
  r.message = suggestedName;
  r.bytes = bytes.size();
  if (Runtime* rt = Runtime::currentOrNull()) r.shownAt = rt->getTimer();
  // Only the name's last part: the suggestion never chooses the folder.
  std::string name = suggestedName.substr(suggestedName.find_last_of('/') + 1);
  std::string path;
  // A name without a slash is kept whole, since npos + 1 wraps to 0; "out/a.png" gives "a.png",
  // and "out/" gives an empty name, which is cancelled like the folder names "." and "..".
  if (!m_saveFolder.empty() && !name.empty() && name != "." && name != "..") {
    path = m_saveFolder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      trace("dialogs: cannot write ", path);
      path.clear();
    }
  }
  r.answer = path;
  m_log.push_back(r);
  print(describe(r) + (path.empty() ? " cancelled" : " -> " + path));
  notify(r);
  if (Runtime* rt = Runtime::currentOrNull()) {
    std::weak_ptr<int> alive = m_alive;
    rt->post([alive, onSaved = std::move(onSaved), path] {
      if (!alive.expired() && onSaved) onSaved(path);
    });
  }
}

void HeadlessDialogs::notify(const Record& r) {
  if (!m_observer) return;
  Observer o = m_observer;  // the observer may replace itself
  o(r);
}

bool HeadlessDialogs::validAnswer(const Record& r, const std::string& buttonIndex) const {
  if (buttonIndex == DISMISSED) return true;
  if (buttonIndex.empty() || buttonIndex.size() > 4) return false;
  if (!std::all_of(buttonIndex.begin(), buttonIndex.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // Each button has one spelling: "0" and "10" can pass, "01" cannot. The limit of four digits
  // above keeps stoul from overflowing.
  if (buttonIndex.size() > 1 && buttonIndex[0] == '0') return false;
  return std::stoul(buttonIndex) < r.buttons.size();
}

bool HeadlessDialogs::answer(const std::string& buttonIndex) {
  // Alerts are appended as they are shown, so the first one not scheduled is the oldest.
  for (auto& p : m_pending)
    if (!p.scheduled) return answer(p.id, buttonIndex);
  return false;
}

bool HeadlessDialogs::answer(AlertId id, const std::string& buttonIndex) {
  auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](auto& p) { return p.id == id; });
  if (it == m_pending.end() || it->scheduled) return false;
  const Record* r = record(id);
  if (!r || !validAnswer(*r, buttonIndex)) return false;
  deliver(id, buttonIndex);
  return true;
}

void HeadlessDialogs::dismissAll() {
  // pending() returns a copy, which lets answer() erase from m_pending during the loop; alerts
  // opened by a callback meanwhile stay open.
  for (AlertId id : pending()) answer(id, DISMISSED);
}

std::vector<HeadlessDialogs::AlertId> HeadlessDialogs::pending() const {
  std::vector<AlertId> ids;
  for (auto& p : m_pending)
    if (!p.scheduled) ids.push_back(p.id);
  return ids;
}

const HeadlessDialogs::Record* HeadlessDialogs::record(AlertId id) const {
  // Toasts and saves keep id 0, hence the check of the kind. The pointer leads into m_log and
  // holds only until the log grows or is cleared.
  for (auto& r : m_log)
    if (r.kind == Record::Kind::Alert && r.id == id) return &r;
  return nullptr;
}

HeadlessDialogs::Record* HeadlessDialogs::find(AlertId id) {
  return const_cast<Record*>(static_cast<const HeadlessDialogs*>(this)->record(id));
}

void HeadlessDialogs::deliver(AlertId id, const std::string& buttonIndex) {
  auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](auto& p) { return p.id == id; });
  if (it == m_pending.end()) return;
  // Taken out before anything is called, so a callback that answers the same id again finds
  // nothing and the answer is given once.
  AnswerFn fn = std::move(it->fn);
  m_pending.erase(it);
  std::string line = "answer #" + std::to_string(id) + " " + buttonIndex;
  if (Record* r = find(id)) {
    r->answer = buttonIndex;
    // validAnswer() has passed the index before it gets here, so the button lookup stays in range.
    if (buttonIndex == DISMISSED) line += " (dismissed)";
    else line += " [" + r->buttons[std::stoul(buttonIndex)] + "]";
  }
  print(line);
  if (const Record* r = record(id)) {
    // Copied, because an observer that shows another dialog can make m_log reallocate under the
    // reference.
    Record answered = *r;
    notify(answered);
  }
  if (fn) fn(buttonIndex);
}

void HeadlessDialogs::print(const std::string& line) {
  m_lines.push_back(line);
  if (m_printer) m_printer(line);
}

std::vector<std::string> HeadlessDialogs::logLines() const { return m_lines; }

void HeadlessDialogs::clearLog() {
  // Pending alerts keep their records so that they can still be answered.
  std::vector<Record> keep;
  for (auto& r : m_log)
    if (r.kind == Record::Kind::Alert && !r.answer) keep.push_back(r);
  m_log = std::move(keep);
  // The printed lines go completely, those of pending alerts too.
  m_lines.clear();
}

}  // namespace rt
