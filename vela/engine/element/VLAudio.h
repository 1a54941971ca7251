#pragma once
// VLAudio: the element of "audio". Beyond the media element base it shows a tappable play
// icon chosen by "data-icon-type" (or uses a toggle-button element on the same level as its
// play control), and it has a common mode: as a popup page's question audio it can play one
// script line's time segment of another element's player (the multimedia player of the page)
// instead of a file of its own.
#include <memory>
#include <string>

#include "vela/engine/element/VLPlayElement.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class IToggleButton;
class VLToggleButton;

class VLAudio final : public VLPooled<VLAudio, VLPlayElement>, public IPageQuestionAudio, public IPageSound {
public:
  static constexpr const char* TAG = "audio";
  static constexpr const char* ICON_BUTTON = "button";
  static constexpr const char* ICON_PLAYORSTOP = "playstop";
  static constexpr const char* ICON_PLAYANDSTOP = "playAndStop";
  static constexpr const char* ICON_ICON = "icon";
  static constexpr const char* ICON_TOGGLE = "toggle";
  // The drawn assets of the icons.
  static constexpr const char* MC_SPEAK = "MC_SPEAK";
  static constexpr const char* MC_SPEAK_BTN = "MC_SPEAK_BTN";
  static constexpr const char* BTN_PLAYSTOP = "BTN_PLAYSTOP";
  static constexpr const char* BTN_PLAYSTOP_SPLIT = "BTN_PLAYSTOP_SPLIT";

  VLAudio() : VLPooled(TAG, false) {}
  ~VLAudio() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;

  // Enters, changes or leaves common mode (none of line and player leaves it).
  void setCommonSyncObj(IPageSyncLine* line, std::shared_ptr<IActionPlayer> player, const std::string& sound) override;
  MediaPlayer* commonPlayer() const { return m_commonPlayer.get(); }
  VLSyncObj* commonSyncObj() const { return m_commonSyncObj; }

  void playFrom(double start, double end, int loops) override;
  // As an answer sound: plays from the given time.
  void playFrom(double ms) override { playFrom(ms, -1, -1); }
  void stopAt(double ms) override;
  double currentTime() const override;
  std::string state() const override;

  // The play icon (none without one) and the linked toggle button.
  IToggleButton* icon() const { return m_btn.get(); }
  VLToggleButton* toggle() const { return m_toggle; }

protected:
  std::string elementPlayState() const override;
  bool inCommonMode() const override { return m_commonPlayer && m_commonSyncObj; }
  void mediaStateChange(rt::Event& e) override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  bool iconShown() const;
  void loadIcon();
  void removeIcon();
  void linkToggle();
  void unlinkToggle();
  void onIconClick(rt::Event& e);
  void onIconDown(rt::Event& e);
  void toggleOn();
  void toggleOff();
  void leaveBorrowed();
  bool ownerTakesTaps(bool clicks) const;
  // The time range of the lent line in the borrowed player's range (ms).
  double lineStart() const;
  double lineEnd() const;

  std::shared_ptr<IToggleButton> m_btn;
  VLToggleButton* m_toggle = nullptr;
  VLSyncObj* m_commonSyncObj = nullptr;
  MediaPlayerPtr m_commonPlayer;
  rt::Connections m_iconConns, m_toggleConns, m_commonConns;
};

}  // namespace vela
