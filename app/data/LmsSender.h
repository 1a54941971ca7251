#pragma once
// LmsSender: sends learning records to the service's LMS path, one GET a record, each
// request on its own. Only an HTTP 2xx reply whose JSON object carries returnCode "00"
// accepts a record; any other ending (a refusal, an error status, a reply that is not JSON,
// a failed transfer, no LMS path) keeps the record to be sent again and reports why, so a
// record is never dropped silently.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/LmsDataForSend.h"
#include "rt/net/HttpRequest.h"

namespace app {

class LmsSender {
public:
  // A record that has no answer within this time is kept, as a failed transfer is (a
  // setting; milliseconds).
  static inline long timeoutMs = 10000;

  LmsSender();
  ~LmsSender();
  LmsSender(const LmsSender&) = delete;
  LmsSender& operator=(const LmsSender&) = delete;

  void setURL(std::string lmsPath) { m_url = std::move(lmsPath); }
  const std::string& url() const { return m_url; }

  // Sends the record as it is now (a copy travels with the request).
  void send(const LmsDataForSend& record);
  // Sends again every record that was not accepted.
  void resendUnsent();

  // The record as it was sent, once accepted.
  std::function<void(const LmsDataForSend& sent)> onAccepted;
  // A record was not accepted and is kept; message: the service's returnMsg, or empty when
  // the service gave none (an error status, a reply that is not JSON, a failed transfer).
  std::function<void(const LmsDataForSend& kept, const std::string& message)> onRefused;

  std::size_t sending() const { return m_sending.size(); }
  const std::vector<LmsDataForSend>& unsent() const { return m_unsent; }

private:
  struct Sending {
    std::uint64_t id;
    LmsDataForSend record;
    rt::HttpRequestPtr request;
  };
  void finished(std::uint64_t id, const rt::HttpResponse& r);
  void refuse(LmsDataForSend record, const std::string& message);

  std::string m_url;
  std::uint64_t m_nextId = 1;
  std::vector<Sending> m_sending;
  std::vector<LmsDataForSend> m_unsent;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace app
