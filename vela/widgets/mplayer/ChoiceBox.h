#pragma once
// ChoiceBox: a bar button with a popup of named entries, one per value, and label clips (in
// the popup and in the button's looks) whose frames name the values. The popup never offers
// the current value. SpeedBox chooses the playback speed, LangBox the script languages.
#include <string>
#include <vector>

#include "vela/widgets/mplayer/PopupBox.h"

namespace vela {

class FrameClip;

class ChoiceBox : public PopupBox {
public:
  ChoiceBox(MPRBase* player, std::string entryPrefix, std::string clipName, std::string playerEvent);
  ~ChoiceBox() override;

  // The popup, the button's up and over looks.
  void initUI(rt::DisplayObjectPtr popup, rt::DisplayObjectPtr btn, rt::DisplayObjectPtr btnOn);
  void clear() override;
  void unload() override;

  // The label the clips show now (for tests and owners).
  std::string shownLabel() const;
  // The entries the popup offers now, by name.
  std::vector<std::string> offered() const;

protected:
  // The frame label of the player's current value, and the entry suffix of a label.
  virtual std::string currentLabel() const = 0;
  virtual std::string entrySuffix(const std::string& label) const = 0;
  // Sets the player's value for a chosen entry.
  virtual void choose(const std::string& entryName) = 0;
  void redraw() override;
  void listenPlayer(bool on) override;

private:
  void _entryClick(rt::Event& e);
  std::vector<FrameClip*> clips() const;

  std::string m_prefix, m_clipName, m_event;
  rt::DisplayObjectPtr m_btn, m_btn_on;
  std::vector<rt::DisplayObjectPtr> m_entries;
  std::vector<double> m_slots;  // the entries' places in the popup, top to bottom
  bool m_listeningPlayer = false;
};

class SpeedBox : public ChoiceBox {
public:
  explicit SpeedBox(MPRBase* player);

protected:
  std::string currentLabel() const override;
  std::string entrySuffix(const std::string& label) const override { return label.substr(1); }
  void choose(const std::string& entryName) override;
};

class LangBox : public ChoiceBox {
public:
  explicit LangBox(MPRBase* player);

protected:
  std::string currentLabel() const override;
  std::string entrySuffix(const std::string& label) const override { return label; }
  void choose(const std::string& entryName) override;
};

}  // namespace vela
