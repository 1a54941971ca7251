#pragma once
// VLMCard ("zeto:mcard"): a memory card, a flip card of a memory game. The cards of a set are
// siblings and lie face down (the card's back side); the learner turns them up two at a time.
// A pair that matches one of the activity's correct pairs stays face up, a wrong pair turns
// back after a wait, and a pair may have a time limit. Each match plays the page's correct
// sound (and the cards' own audio with "autoplay"), fires the pair's action and sends
// "part_input_correct"; each mismatch or time-out sends "part_input_wrong". Every judged pair
// reports the matched pairs to the page.
#include <cstdint>
#include <memory>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Runtime.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/element/VLCard.h"

namespace vela {

class VLActivity;
class VLPage;

class VLMCard final : public VLPooled<VLMCard, VLCard>, public IMemoryCard {
public:
  static constexpr const char* TAG = "zeto:mcard";
  // The wait before a wrong pair turns back, when the activity names none.
  static constexpr std::uint32_t RETURN_WRONG_MS = 500;

  VLMCard();
  ~VLMCard() override;

  // Every memory card under the card's owner, by card number.
  static std::vector<VLMCard*> getAllCard(const VLMCard& card);

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;

  // --- the card as the activity's preview turns it
  std::vector<std::shared_ptr<IMemoryCard>> getAllCard() const override;
  // A forced flip: past the input gate and the pair rules, judging nothing at its end.
  void toggle(bool faceUp) override;
  bool isFlipping() const override { return VLCard::isFlipping(); }
  bool isFaceUp() const override { return isFront(); }

  std::int32_t mcNum() const { return m_mc_num; }
  bool isCorrect() const { return m_isCorrect; }
  bool waitingToTurnBack() const { return m_waitID != 0; }
  bool deadlineArmed() const { return m_deadline.connected(); }

protected:
  void unload() override;
  bool _toggle(bool front, bool byUser) override;
  void _flipEnd() override;

private:
  VLPage* page() const;
  VLActivity* activity() const;
  void armDeadline();
  void stopDeadline() { m_deadline.disconnect(); }
  void checkDeadline();
  void cancelTurnBack();
  // Turns the wrong pair back with the wrong sound and "part_input_wrong".
  void turnBack(VLMCard* other);
  void playOwnAudio();
  void clearMarks();

  std::int32_t m_mc_num = 0;
  bool m_isCorrect = false;
  rt::Runtime::TaskId m_waitID = 0;
  bool m_bForce = false;
  std::int32_t m_timeForLimit = 0;
  rt::Connection m_deadline;
};

}  // namespace vela
