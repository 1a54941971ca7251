#pragma once
// The command kinds: actions that do one thing when they start: follow a link, turn pages,
// mark the page slot complete, play or stop the target's media, or set the helper state.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vela/common/action/Action.h"
#include "vela/common/action/IActionTarget.h"

namespace vela {

// Installs the command kinds with the action factory.
void registerCommandKinds();

// "link" follows the link of its "href"; "nextpage" and "prevpage" turn by "repeat" pages.
class LinkAction : public Action {
public:
  LinkAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;
};

// Marks the current page slot complete.
class PlayCompleteAction : public Action {
public:
  using Action::Action;

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;
};

// "play" plays the target's media over "timeStart".."timeEnd"; "pause" stops it at "timeEnd".
// A rewind puts the media back where it was before the first start.
class PlayPauseAction : public Action {
public:
  PlayPauseAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  void initAction() override;
  void clearAction() override;

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;
  void gotoBegin(bool clearing) override;

private:
  std::optional<PlayStopState> m_before;
  std::int32_t m_tempStart = -1;
};

// Sets the target's state text (the helper character's state) and puts it back on rewind.
class HelperAction : public Action {
public:
  using Action::Action;

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;
  void gotoBegin(bool clearing) override;

private:
  std::optional<std::string> m_before;
};

// Hides the shown one of two sets of elements and shows the other. Its pointer starts come
// from its own listeners on the members of the shown set.
class ToggleAction : public Action {
public:
  using Action::Action;
  ~ToggleAction() override;
  void initAction() override;
  void clearAction() override;
  bool frontShown() const { return m_frontShown; }

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;
  void gotoBegin(bool clearing) override;

private:
  void fill(std::vector<IActionTarget*>& set, const std::vector<std::string>& ids);
  void listen(IActionTarget* member, bool front);
  void unlisten();
  void show(bool front);
  std::vector<IActionTarget*> m_front, m_back;
  bool m_frontShown = true;
};

}  // namespace vela
