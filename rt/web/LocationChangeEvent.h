#pragma once
// LocationChangeEvent: a web view's navigation. LOCATION_CHANGING comes before a
// page-initiated navigation and is cancelable; LOCATION_CHANGE comes once a page's
// location has changed. A navigation that the main frame's own document did not ask for (a
// sub-frame's, or one of unknown origin) is marked so: the host that knows frames tells.
#include <string>

#include "rt/core/Event.h"

namespace rt {

class LocationChangeEvent : public Event {
public:
  LocationChangeEvent(std::string type, std::string location, bool cancelable = false)
      : Event(std::move(type), false, cancelable), location(std::move(location)) {}
  RT_EVENT_CLONE(LocationChangeEvent)
  std::string location;
  bool fromMainFrame = true;
};

}  // namespace rt
