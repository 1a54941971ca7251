/*
 * Hands out web views from the current runtime's provider, registering a headless one if there is
 * none, and turns a view's drawing into a bitmap.
 */
#include "rt/web/WebView.h"

#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/web/HeadlessWebView.h"

namespace rt {

WebViewPtr WebView::create() { return WebViewProvider::get().createWebView(); }

BitmapDataPtr WebView::snapshot() {
  if (!m_viewPort || m_viewPort->isEmpty()) return nullptr;
  int w = int(std::lround(m_viewPort->width)), h = int(std::lround(m_viewPort->height));
  // A viewport that is not empty can still round to nothing: a width of 0.4 gives 0.
  if (w <= 0 || h <= 0) return nullptr;
  auto bmp = std::make_shared<BitmapData>(w, h, false, 0xFFFFFFFF);
  if (!drawViewPortToBitmapData(*bmp)) return nullptr;
  return bmp;
}

WebViewProvider& WebViewProvider::get() {
  Runtime& rt = Runtime::current();
  if (auto* p = rt.service<WebViewProvider>()) return *p;
  auto made = std::make_shared<HeadlessWebViewProvider>();
  WebViewProvider* raw = made.get();
  rt.setService<WebViewProvider>(std::shared_ptr<WebViewProvider>(made));
  return *raw;
}

}  // namespace rt
