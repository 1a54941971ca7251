#pragma once
// VLIFrame ("iframe"): a native web view over the element's box while the element is shown,
// loaded and playing on the current page slot; the element itself draws nothing (an invisible
// hit area). The address is the "src" template with "{uid}" and "{key}" replaced by the class's
// user identifier and key, percent-encoded, resolved by the page as content addresses are (a
// relative one is among the book's assets). Only http and https addresses open, and the view
// never follows a navigation to another scheme or to one of the service's command URLs: those
// belong to the shell's own web views, not to content. The view is made anew each time it
// opens and is emptied and disposed of when the element pauses, hides or is returned.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "rt/web/WebView.h"
#include "vela/engine/element/base/VLElement.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLIFrame final : public VLPooled<VLIFrame, VLElement> {
public:
  static constexpr const char* TAG = "iframe";
  // The path mark of the service's command URLs.
  static constexpr const char* COMMAND_MARK = "/2mgr/";
  using VLPooled::VLPooled;
  ~VLIFrame() override;

  // The values put into the address template (empty until set).
  static void setInfo(const std::string& uid, const std::string& key);

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void initElement() override;
  void playElement(bool flag) override;
  void pauseElement() override;
  void returnMe() override;
  void setEmbed(bool on) override;
  void changedGeomMatrix() override;
  void etcSetVisible(bool v) override;
  void etcSetAlpha(double) override { setAlpha(0); }
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::WebFrame; }

  const std::string& src() const { return m_src; }
  bool embedWanted() const { return m_bEmbed; }
  // The open view, or none.
  const rt::WebViewPtr& webView() const { return m_webview; }
  // The address the template gives now.
  std::string address() const;
  // Whether a frame may show the URL: http or https, and no command URL.
  static bool allowedUrl(const std::string& url);

protected:
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  void open();
  void close();
  void setViewPort();
  void onNavigation(rt::Event& e);

  std::string m_src;
  bool m_bEmbed = false;
  rt::WebViewPtr m_webview;
  rt::Connection m_stageResize;
  rt::Connections m_viewConns;
};

}  // namespace vela
