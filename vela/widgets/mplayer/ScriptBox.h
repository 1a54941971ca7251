#pragma once
// ScriptBox: the script strip shown under a video's picture, above the control bar: a skinned
// background hosting a script text view and, at its right edge, a column of language toggles
// (the script line, and the translation labelled with the user's language, optionally in a
// sub-language). The view's flags (viewEng, viewKor, viewSub) hold the language choice.
#include <memory>
#include <string>

#include "rt/display/Sprite.h"
#include "rt/text/TextField.h"
#include "vela/widgets/mplayer/ButtonObj.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "vela/widgets/mplayer/base/MPRScriptText.h"
#include "rt/core/Connection.h"

namespace vela {

class ScriptBox : public rt::Sprite, public MPRScriptSlot {
public:
  static constexpr double PADDING = 10;

  explicit ScriptBox(MPRBase* player);
  ~ScriptBox() override;

  const MPRScriptTextPtr& text() const { return m_text; }
  void setText(const MPRScriptTextPtr& text) override;
  void setUserLang(const std::string& lang, const std::string& sub) override;
  double bgHeight() const { return m_bg ? m_bg->height() : 0; }
  void reset();
  void initUI(const rt::DisplayObject& skin);
  void resize(double width);
  void unload();

  // The label a language code gives the translation toggle.
  static std::string langLabel(const std::string& code);

  ButtonObj* orgButton() const { return m_btnOrg.get(); }
  rt::DisplayObject* orgOff() const { return m_btnOrg_off.get(); }
  ButtonObj* tranButton() const { return m_btnTran.get(); }
  rt::DisplayObject* tranOff() const { return m_btnTran_off.get(); }
  ButtonObj* tranSubButton() const { return m_btnTran_sub.get(); }
  rt::TextField* tranLabel() const { return m_tranTF.get(); }

private:
  bool showLine() const;
  bool showTran() const;
  void bringBack(bool reloadWhenSame);
  void _orgClick(rt::Event&);
  void _tranClick(rt::Event&);
  void _added(rt::Event&);
  void listenLook(const rt::DisplayObjectPtr& o, bool tran, bool on);

  MPRBase* m_player;
  rt::DisplayObjectPtr m_bg;
  ButtonObjPtr m_btnOrg;
  rt::DisplayObjectPtr m_btnOrg_off;
  ButtonObjPtr m_btnTran;
  rt::DisplayObjectPtr m_btnTran_off;
  ButtonObjPtr m_btnTran_sub;
  std::shared_ptr<rt::TextField> m_tranTF, m_tranTF_over, m_tranTF_off;
  std::string m_userLang;
  std::string m_userLang_sub;
  double m_width = 0;
  MPRScriptTextPtr m_text;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

// ScriptPopup: a larger panel with a background and a close button hosting a second script
// text view over the player's picture; the close button sends "script_popup_off".
class ScriptPopup : public rt::Sprite, public MPRScriptSlot {
public:
  explicit ScriptPopup(MPRBase* player);
  ~ScriptPopup() override;

  const MPRScriptTextPtr& text() const { return m_text; }
  void setText(const MPRScriptTextPtr& text) override;
  void initUI(const rt::DisplayObject& skin);
  void resize(double width, double height);
  void scale(double s) { m_scale = s; }
  void unload();
  ButtonObj* closeButton() const { return m_closeBtn.get(); }

private:
  void _closeClick(rt::Event&);
  void _added(rt::Event&);

  [[maybe_unused]] MPRBase* m_player;  // the player it was made for; nothing read of it yet
  MPRScriptTextPtr m_text;
  rt::DisplayObjectPtr m_bg;
  ButtonObjPtr m_closeBtn;
  double m_width = 0, m_height = 0;
  double m_scale = 1;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
