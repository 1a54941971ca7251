#pragma once
// TopMenu: the study screen's top bar: a solid background and a close button, which makes the
// bar dispatch "close". It also keeps the learner's experience points and speaking time for the
// life of the screen (reset keeps them); the bar shows neither.
#include <memory>

#include "app/s/ZButton.h"
#include "app/s/ZGroup.h"
#include "rt/core/Connection.h"

namespace app {

class TopMenu : public ZGroup {
public:
  static constexpr const char* EV_CLOSE = "close";
  static constexpr double HEIGHT = 72;  // declared height of the bar (768-unit screen)

  TopMenu();
  void reset() {}
  void addExp(double v) { m_exp += v; }
  void addDuration(double v) { m_duration += v; }
  double exp() const { return m_exp; }
  double duration() const { return m_duration; }
  int studypage() const { return m_studypage; }
  void setBgColor(unsigned c);
  const ZButtonPtr& closeButton() const { return m_close; }

protected:
  void createChildren() override;

private:
  double m_exp = 0, m_duration = 0;
  int m_studypage = 0;
  unsigned m_bgColor = 0xFFFFFF;
  ZButtonPtr m_close;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using TopMenuPtr = std::shared_ptr<TopMenu>;

}  // namespace app
