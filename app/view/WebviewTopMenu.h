#pragma once
// WebviewTopMenu: the title bar over the main web view: the title label lb_title and the back
// image img_close; a tap on the back image dispatches "close".
#include <string>

#include "app/s/ZGroup.h"
#include "app/s/ZImage.h"
#include "app/s/ZLabel.h"
#include "rt/core/Connection.h"

namespace app {

class WebviewTopMenu : public ZGroup {
public:
  static constexpr double HEIGHT = 72;  // declared height of the bar (768-unit screen)

  WebviewTopMenu();
  const std::string& title() const { return m_title; }
  void setTitle(const std::string& t);
  const ZLabelPtr& lb_title() const { return m_lbTitle; }
  const ZImagePtr& img_close() const { return m_imgClose; }
  // The embedded back-arrow picture.
  static rt::BitmapDataPtr backArrowPicture();

protected:
  void createChildren() override;

private:
  std::string m_title;
  ZLabelPtr m_lbTitle;
  ZImagePtr m_imgClose;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using WebviewTopMenuPtr = std::shared_ptr<WebviewTopMenu>;

}  // namespace app
