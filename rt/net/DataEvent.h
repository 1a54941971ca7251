#pragma once
// DataEvent: an upload's reply body, delivered after its COMPLETE.
#include <string>

#include "rt/core/Event.h"

namespace rt {

class DataEvent : public Event {
public:
  static constexpr const char* UPLOAD_COMPLETE_DATA = "uploadCompleteData";
  DataEvent(std::string type, std::string data = {}) : Event(std::move(type)), data(std::move(data)) {}
  RT_EVENT_CLONE(DataEvent)
  std::string data;
};

}  // namespace rt
