#pragma once
// A generated page document of a given element count and about a given size, for the cost of
// big pages: the root, one page and boxes placed over it, a tenth of them text boxes and a
// tenth boxes with a timed action, each box padded so that the document comes to `bytes`.
#include <algorithm>
#include <cstddef>
#include <string>

#include "vela/common/util/XMLUtil.h"

namespace parlo::test {

inline std::string stressPageDocument(std::size_t elements, std::size_t bytes) {
  static const char* fills[] = {"background-color:#3399FF", "background-color:rgba(255,0,0,0.5)",
                                "border:2px solid #000000", "border:3px dashed #333333;border-radius:12px"};
  std::string xml = std::string("<pages xmlns:zeto=\"") + vela::XMLUtil::ZETO_URI +
                    "\"><zeto:page id=\"p\" data-activity='{\"activity_type\":\"nm\"}' "
                    "style=\"width:800px;height:600px;background-color:#FFFFFF\">";
  const std::string end = "</zeto:page></pages>";
  // A text box counts twice: the box and its paragraph.
  const std::size_t budget = elements > 2 ? elements - 2 : 0;
  const std::size_t boxes = budget - (budget + 9) / 11;
  for (std::size_t i = 0; i < boxes; ++i) {
    const std::string n = std::to_string(i);
    const std::string style = "-zeto-position-base:left-top;-zeto-horizontal-position:" + std::to_string(i * 37 % 780) +
                              "px;-zeto-vertical-position:" + std::to_string(i * 53 % 580) +
                              "px;width:" + std::to_string(10 + i % 30) + "px;height:" + std::to_string(8 + i % 20) +
                              "px;" + fills[i % 4];
    std::string e;
    if (i % 10 == 0) {
      e = "<div id=\"e" + n + "\" style=\"" + style + ";font-size:12px\"><p>Listen and repeat " + n + ".</p></div>";
    } else if (i % 10 == 5) {
      e = "<zeto:bgbox id=\"e" + n + "\" style=\"" + style +
          "\" data-action='[{\"type\":\"move\",\"trigger\":\"time\",\"stime\":" + std::to_string(i % 1000) +
          ",\"duration\":500}]'/>";
    } else {
      e = "<zeto:bgbox id=\"e" + n + "\" style=\"" + style + "\"/>";
    }
    // What is left of the size, shared among the boxes still to come, pads this one.
    const std::size_t left = bytes > xml.size() + end.size() ? bytes - xml.size() - end.size() : 0;
    const std::size_t share = left / (boxes - i);
    const std::string padAttr = " data-note=\"\"";
    if (share > e.size() + padAttr.size() && e.back() == '>') {
      const std::size_t at = e.find(' ');
      e.insert(at, " data-note=\"" + std::string(share - e.size() - padAttr.size(), 'x') + "\"");
    }
    xml += e;
  }
  return xml + end;
}

}  // namespace parlo::test
