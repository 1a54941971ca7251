/*
 * Tracks each learning record from its request to its outcome. send stores a copy in m_sending
 * under a fresh id, finished takes it out again, and refuse puts it in m_unsent, where it waits
 * until resendUnsent is called; nothing here retries by itself.
 */
#include "app/data/LmsSender.h"

#include <algorithm>

#include "rt/core/Trace.h"
#include "rt/data/Json.h"
#include "rt/net/URLRequest.h"

namespace app {

LmsSender::LmsSender() = default;

LmsSender::~LmsSender() {
  for (Sending& s : m_sending) s.request->close();
}

void LmsSender::send(const LmsDataForSend& record) {
  if (m_url.empty()) {
    rt::trace("learning record kept: the configuration document names no LMS path");
    refuse(record, {});
    return;
  }
  rt::URLRequest req(m_url);
  req.variables = record.getDatas();
  rt::NetworkLimits limits;
  limits.connectTimeoutMs = limits.totalTimeoutMs = timeoutMs;
  req.limits = limits;
  const std::uint64_t id = m_nextId++;
  m_sending.push_back(Sending{id, record, rt::HttpRequest::create()});
  // Expires with the sender, so a late reply does not touch a destroyed object.
  std::weak_ptr<int> alive = m_alive;
  rt::HttpRequestPtr request = m_sending.back().request;
  request->onComplete = [this, alive, id](const rt::HttpResponse& r) {
    if (alive.lock()) finished(id, r);
  };
  // Started last, so the entry and the callback are in place whenever the reply comes.
  request->load(req);
}

void LmsSender::resendUnsent() {
  std::vector<LmsDataForSend> records;
  // send may refuse at once and append to m_unsent, so the loop runs over a list of its own;
  // otherwise it would grow while being walked.
  records.swap(m_unsent);
  for (const LmsDataForSend& r : records) send(r);
}

void LmsSender::finished(std::uint64_t id, const rt::HttpResponse& r) {
  auto it = std::find_if(m_sending.begin(), m_sending.end(), [id](const Sending& s) { return s.id == id; });
  if (it == m_sending.end()) return;
  LmsDataForSend record = std::move(it->record);
  rt::HttpRequestPtr hold = std::move(it->request);  // this call runs inside the request
  // Removed before the callbacks run, since one of them may call send and change m_sending.
  m_sending.erase(it);

  if (!r.ok()) {
    rt::trace("learning record kept: the LMS request failed: ", r.errorText);
    refuse(std::move(record), {});
    return;
  }
  rt::JsonError err;
  std::optional<rt::Json> reply = rt::parseJson(r.body, &err);
  if (!reply || !reply->is_object()) {
    rt::trace("learning record kept: the LMS reply is not a JSON object");
    refuse(std::move(record), {});
    return;
  }
  if (rt::jsonStringOr(*reply, "returnCode") != "00") {
    refuse(std::move(record), rt::jsonStringOr(*reply, "returnMsg"));
    return;
  }
  if (onAccepted) onAccepted(record);
}

void LmsSender::refuse(LmsDataForSend record, const std::string& message) {
  m_unsent.push_back(record);
  if (onRefused) onRefused(m_unsent.back(), message);
}

}  // namespace app
