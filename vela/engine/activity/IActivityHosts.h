#pragma once
// What the activity model and the user-input records need of the page side: the media
// elements that guide a page, the guide audio with its page, the memory cards a preview
// turns, the page that an embedded-page wrapper holds and the slot that registers links.
// Pages, slots and elements implement these; the model keeps no other knowledge of them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"

namespace vela {

class VLActivity;

// A media element registered as a guide player of its page.
class IGuidePlayer {
public:
  virtual ~IGuidePlayer() = default;
  // Whether it has played to its end once.
  virtual bool isOneTimePlayed() const = 0;
  // Whether its owner page holds the guide back after a retry (the page's dontPlayGuide).
  virtual bool ownerDontPlayGuide() const = 0;
};

// A memory card.
class IMemoryCard {
public:
  virtual ~IMemoryCard() = default;
  // Every card of its set (the cards under the same owner), by card number.
  virtual std::vector<std::shared_ptr<IMemoryCard>> getAllCard() const = 0;
  // Turns the card face up or down, bypassing the input gate.
  virtual void toggle(bool faceUp) = 0;
  virtual bool isFlipping() const = 0;
  virtual bool isFaceUp() const = 0;
};

// The audio element set as a page's guide audio.
class IGuideAudio {
public:
  virtual ~IGuideAudio() = default;
  // Its player, which sends "mprCompleted_one" at the end of each play; null when none.
  virtual std::shared_ptr<rt::EventDispatcher> guidePlayer() const = 0;
  virtual std::string mediaURL() const = 0;
  // Whether it belongs to a page.
  virtual bool hasPage() const = 0;
  // The memory card with that id anywhere under its page (the page's deep id lookup).
  virtual std::shared_ptr<IMemoryCard> findMemoryCard(const std::string& id) const = 0;
};

// A page as an embedded-page wrapper and the guide players know it.
class IActivityPage {
public:
  virtual ~IActivityPage() = default;
  virtual std::shared_ptr<VLActivity> activityModel() const = 0;
};

// A page slot as the model registers its links with it.
class IActivitySlot {
public:
  virtual ~IActivitySlot() = default;
  // Adds (add true) or withdraws a user-input record for the link unic on the embedded page
  // with activity index activityIdx; whether such a page was found.
  virtual bool setBlankUserInput(std::int32_t activityIdx, const std::string& unic, bool add) = 0;
};

}  // namespace vela
