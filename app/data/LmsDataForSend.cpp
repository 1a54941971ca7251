/*
 * Fills a learning record from a list entry and turns it into request variables, either the short
 * set that identifies the item or the full one with progress. Numbers given to the setters pass
 * through whole on their way into the int fields.
 */
#include "app/data/LmsDataForSend.h"

#include <cmath>
#include <limits>

#include "app/DI_Razudiza.h"

namespace app {

LmsDataForSend::LmsDataForSend(const vela::Json& entry)
    : idx(DI_Razudiza::textField(entry, "idx")),
      stepidx(DI_Razudiza::textField(entry, "stepidx")),
      courseidx(DI_Razudiza::textField(entry, "courseidx")),
      pickidx(DI_Razudiza::textField(entry, "pickidx")) {}

int LmsDataForSend::whole(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? 0 : (value > 0 ? std::numeric_limits<int>::max()
                                                                       : std::numeric_limits<int>::min());
  value = std::trunc(value);
  // The range is checked before the cast, since casting a double outside int's range is undefined
  // behaviour; -3.9 becomes -3 and 5e9 becomes 2147483647.
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

rt::URLVariables LmsDataForSend::getBaseDatas() const {
  rt::URLVariables v;
  v.add("idx", idx);
  v.add("stepidx", stepidx);
  v.add("courseidx", courseidx);
  v.add("pickidx", pickidx);
  v.add("sessionid", sessionid);
  v.add("lang", lang);
  return v;
}

rt::URLVariables LmsDataForSend::getDatas() const {
  rt::URLVariables v;
  v.add("idx", idx);
  v.add("stepidx", stepidx);
  v.add("courseidx", courseidx);
  v.add("pickidx", pickidx);
  v.add("totalpage", std::to_string(totalpage));
  v.add("page", std::to_string(page));
  v.add("learntime", std::to_string(learntime));
  // The request calls the duration time; learntime is a separate value.
  v.add("time", std::to_string(duration));
  v.add("sessionid", sessionid);
  v.add("lang", lang);
  return v;
}

}  // namespace app
