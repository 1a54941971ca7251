#pragma once
// LmsDataForSend: the learning record of the item being studied: which item and page, how
// long the learner stayed on it and how long they last spoke. The study screen fills it from
// the item list, the engine's page events and the recorder's notices, and sends its full set
// to the LMS path; the result page opens with its base set.
#include <string>

#include "rt/net/URLVariables.h"
#include "vela/common/util/StrUtil.h"

namespace app {

class LmsDataForSend {
public:
  // Copies the keys of one entry of the item list (numbers as their text).
  explicit LmsDataForSend(const vela::Json& entry);

  // The int fields keep whole numbers: the fraction is dropped, values out of range clamp
  // and a value that is not a number stores 0.
  static int whole(double value);
  void setTotalpage(double v) { totalpage = whole(v); }
  void setPage(double v) { page = whole(v); }
  void setLearntime(double v) { learntime = whole(v); }
  void setRecgPoint(double v) { recg_point = whole(v); }
  void setDuration(double v) { duration = whole(v); }

  // The full set: idx, stepidx, courseidx, pickidx, totalpage, page, learntime, time,
  // sessionid, lang.
  rt::URLVariables getDatas() const;
  // The base set: idx, stepidx, courseidx, pickidx, sessionid, lang.
  rt::URLVariables getBaseDatas() const;
  // The record is its last page's when it was sent with its page equal to its page count.
  bool isLastPage() const { return page > 0 && page == totalpage; }

  std::string idx, stepidx, courseidx, pickidx;
  int totalpage = 0;
  int page = 0;
  int learntime = 0;
  std::string sessionid;
  std::string lang = "en";
  std::string correct;
  std::string answer;
  int recg_point = 0;
  int duration = 0;
  std::string recg_text;
};

}  // namespace app
