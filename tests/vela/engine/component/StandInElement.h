/*
 * Lets tests drive script lines and panels without a real media element. Most getters read a
 * public field at the time of the call, so a change made in the middle of a test is seen by the
 * next call; the owner page and the element itself are fixed at null. Player, box and body are raw
 * pointers that are not owned here, so the test must keep them alive while they can still be asked
 * for.
 */
#pragma once
// A stand-in for the media element that owns script lines and a script panel: its settings
// are plain fields, its player is whatever player the test hands it.
#include <memory>
#include <string>

#include "vela/engine/component/IScriptElement.h"

namespace parlo::test {

class StandInElement : public vela::IScriptElement {
public:
  vela::MediaPlayer* player() const override { return m_player; }
  bool isAudio() const override { return audio; }
  const vela::VLSpeakerInfo& speakerInfo() const override { return speaker; }
  std::string scriptEffect() const override { return effect; }
  std::string splitWord() const override { return split; }
  bool translation_ef() const override { return translationEffect; }
  bool click_ef() const override { return clickOnly; }
  std::uint32_t clickPlayPiece() const override { return clickPlay; }
  double scriptSkipTime() const override { return skip; }
  double limit_ef() const override { return limit; }
  vela::VLStylePtr style_ef() const override { return styleEffect; }
  vela::VLStylePtr style_ef_kor() const override { return styleEffectKor; }
  vela::VLStylePtr style_focused() const override { return styleFocused; }
  bool isMultimediaPlayer() const override { return multimedia; }
  vela::VLSyncBox* box() const override { return m_box; }
  vela::VLBody* ownerBody() const override { return body; }
  vela::VLPage* ownerPage() const override { return nullptr; }
  vela::VLElement* asElement() override { return nullptr; }
  // Without a player the request is dropped, so lines can be tested with no media at all.
  void stopAt(double ms) override {
    if (m_player) m_player->stopAt(ms);
  }

  vela::MediaPlayer* m_player = nullptr;
  vela::VLSyncBox* m_box = nullptr;
  vela::VLBody* body = nullptr;
  bool audio = true;
  vela::VLSpeakerInfo speaker;
  std::string effect, split;
  bool translationEffect = false, clickOnly = false, multimedia = false;
  std::uint32_t clickPlay = 0;
  double skip = 0, limit = 1000;
  // Only the effect style has a value from the start; the other two stay at their default until a
  // test sets them.
  vela::VLStylePtr styleEffect = vela::VLStyle::parseString("color:#FF8800"), styleEffectKor, styleFocused;
};

}  // namespace parlo::test
