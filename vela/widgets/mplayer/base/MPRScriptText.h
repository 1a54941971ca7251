#pragma once
// MPRScriptText: the base of the script text views a player shows in its script strip and
// script popup; and MPRScriptSlot, what the player asks of the strip and the popup.
#include <memory>
#include <string>

#include "rt/display/Sprite.h"
#include "rt/core/Connection.h"

namespace vela {

class MPRScriptText : public rt::Sprite {
public:
  // load runs each time the view joins the display tree.
  MPRScriptText() {
    m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, rt::ListenerKey{this, 1}, [this](rt::Event& e) {
      if (e.target() == this) load();
    });
  }
  bool loadEng() const { return m_loadEng; }
  bool loadKor() const { return m_loadKor; }
  bool viewKor() const { return m_viewKor; }
  // Views that show both languages rebuild when a flag changes.
  virtual void setViewKor(bool v) { m_viewKor = v; }
  bool viewSub() const { return m_viewSub; }
  bool viewEng() const { return m_viewEng; }
  virtual void setViewEng(bool v) { m_viewEng = v; }
  // The reload flag is for subclasses, which rebuild at once when it is set.
  virtual void setLoadLang(bool eng, bool kor, bool /*reload*/) { m_loadEng = eng; m_loadKor = kor; }
  virtual void setViewLang(bool eng, bool kor, bool sub) { m_viewEng = eng; m_viewKor = kor; m_viewSub = sub; }
  virtual void load() {}
  virtual void resize(double width, double height) { m_width = width; m_height = height; }
  virtual void clear() {}
  virtual void destory() {}

protected:
  double m_width = 0, m_height = 0;
  bool m_viewKor = true;
  bool m_viewEng = true;
  bool m_viewSub = false;
  bool m_loadKor = true;
  bool m_loadEng = true;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using MPRScriptTextPtr = std::shared_ptr<MPRScriptText>;

// The script strip and the script popup as the player contract uses them.
class MPRScriptSlot {
public:
  virtual ~MPRScriptSlot() = default;
  virtual void setText(const MPRScriptTextPtr& text) = 0;
  virtual void setUserLang(const std::string& /*lang*/, const std::string& /*sub*/) {}
};

}  // namespace vela
