/*
 * Keeps a popup of choices in step with one value of the player. A click on an entry passes its
 * name to choose, which sets the player's value; redraw runs on the player's event, sets the label
 * clips and hides the entry for the current value. The base class knows the values only through
 * m_prefix, currentLabel and entrySuffix, while the two subclasses translate between names and
 * player values.
 */
#include "vela/widgets/mplayer/ChoiceBox.h"

#include <algorithm>
#include <cmath>

#include "vela/widgets/mplayer/FrameClip.h"
#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

ChoiceBox::ChoiceBox(MPRBase* player, std::string entryPrefix, std::string clipName, std::string playerEvent)
    : PopupBox(player), m_prefix(std::move(entryPrefix)), m_clipName(std::move(clipName)),
      m_event(std::move(playerEvent)) {
  listenPlayer(true);
}

ChoiceBox::~ChoiceBox() { listenPlayer(false); }

// Adding and removing must use the same key, as the lambda itself cannot be matched.
void ChoiceBox::listenPlayer(bool on) {
  if (!m_player || on == m_listeningPlayer) return;
  m_listeningPlayer = on;
  if (on) m_conns += m_player->addEventListener(m_event, rt::ListenerKey{this, 21}, [this](rt::Event&) { redraw(); });
  else m_player->removeEventListener(m_event, rt::ListenerKey{this, 21});
}

void ChoiceBox::initUI(rt::DisplayObjectPtr popup, rt::DisplayObjectPtr btn, rt::DisplayObjectPtr btnOn) {
  if (m_popup) return;
  for (auto* p : {popup.get(), btn.get(), btnOn.get()}) MPRUtil::resetTransform(p);
  // Copied before the moves below empty the parameters; clips() searches these looks for their
  // label clips.
  m_btn = btn;
  m_btn_on = btnOn;
  if (auto* c = dynamic_cast<rt::DisplayObjectContainer*>(popup.get())) {
    for (const auto& child : c->children()) {
      // A result of 0 means the name starts with the prefix; other children are not entries.
      if (child->name().rfind(m_prefix, 0) != 0) continue;
      m_entries.push_back(child);
      m_slots.push_back(child->y());
      m_conns += child->addEventListener(rt::MouseEvent::CLICK, this, &ChoiceBox::_entryClick);
    }
  }
  std::sort(m_slots.begin(), m_slots.end());
  wire(ButtonObj::make(std::move(btn), std::move(btnOn)), std::move(popup));
  redraw();
}

std::vector<FrameClip*> ChoiceBox::clips() const {
  std::vector<FrameClip*> r;
  for (const auto& holder : {m_popup, m_btn, m_btn_on})
    if (auto* clip = dynamic_cast<FrameClip*>(MPRUtil::part(holder.get(), m_clipName).get())) r.push_back(clip);
  return r;
}

void ChoiceBox::redraw() {
  const std::string label = currentLabel();
  for (FrameClip* clip : clips()) clip->gotoAndStop(label);
  const std::string hidden = m_prefix + entrySuffix(label);
  // The offered entries close up in their order, leaving no gap where the current one was.
  std::size_t slot = 0;
  // With places 0, 20, 40 and 60 and the second entry hidden, the others move to 0, 20 and 40.
  for (const auto& e : m_entries) {
    e->setVisible(e->name() != hidden);
    if (e->visible() && slot < m_slots.size()) e->setY(m_slots[slot++]);
  }
}

std::string ChoiceBox::shownLabel() const {
  auto c = clips();
  return c.empty() ? "" : c.front()->currentLabel();
}

std::vector<std::string> ChoiceBox::offered() const {
  std::vector<std::string> r;
  for (const auto& e : m_entries)
    if (e->visible()) r.push_back(e->name());
  return r;
}

void ChoiceBox::_entryClick(rt::Event& e) {
  auto* entry = dynamic_cast<rt::DisplayObject*>(e.currentTarget());
  if (entry && !entry->name().empty()) choose(entry->name());
  close();
}

void ChoiceBox::clear() {
  close();
  redraw();
}

void ChoiceBox::unload() {
  // This must come before m_entries is cleared, as the list is what leads to the objects listened
  // to.
  for (const auto& e : m_entries) e->removeEventListener(rt::MouseEvent::CLICK, this, &ChoiceBox::_entryClick);
  m_entries.clear();
  PopupBox::unload();
  m_btn.reset();
  m_btn_on.reset();
}

SpeedBox::SpeedBox(MPRBase* player) : ChoiceBox(player, "_btn", "_mcSpeed", MPRAudioEvent::MPR_SPEED_CHANGE) {}

std::string SpeedBox::currentLabel() const {
  const double s = m_player ? m_player->speed() : 1;
  // Speed 1.2 gives "x12". The small addend keeps a product such as 11.9999999999 from being cut
  // to 11.
  return "x" + std::to_string(static_cast<long>(std::floor(s * 10 + 1e-9)));
}

void SpeedBox::choose(const std::string& entryName) {
  try {
    // Skips the four characters of "_btn": "_btn12" leaves 12 and sets speed 1.2.
    m_player->setSpeed(std::stod(entryName.substr(4)) / 10);
  } catch (...) {
    // An entry without a number names no speed.
  }
}

LangBox::LangBox(MPRBase* player) : ChoiceBox(player, "_bt", "_mcLang", MPRUIEvent::SCRIPT_LANGUAGE) {}

std::string LangBox::currentLabel() const {
  // A value other than the two tested below shows as "Eng", and so does a missing player.
  const std::string v = m_player ? m_player->viewLang() : "eng";
  if (v == PlayerConfig::SCRIPT_ENGKOR) return "All";
  if (v == PlayerConfig::SCRIPT_KOR) return "Kor";
  return "Eng";
}

void LangBox::choose(const std::string& entryName) {
  // Skips the prefix "_bt"; a name other than "_btAll" or "_btKor" selects English.
  const std::string v = entryName.substr(3);
  m_player->setViewLang(v == "All" ? PlayerConfig::SCRIPT_ENGKOR : v == "Kor" ? PlayerConfig::SCRIPT_KOR
                                                                               : PlayerConfig::SCRIPT_ENG);
}

}  // namespace vela
