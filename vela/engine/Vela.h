#pragma once
// Vela: the page engine's root object and single entry for the shell. init() starts the
// engine on the stage once: unscaled top-left stage, the frame-delay scheduler, the custom
// cursors, the action clock (made, stopped) and the settings the shell passes. The root holds
// the open book's page model and the view box, and runs every content link (clickLink).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rt/core/Geom.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"

namespace rt {
class DisplayObject;
class Stage;
class TextFlow;
}

namespace vela {

class LinkData;
class VLPage;
class VLViewBox;
class ZETOPROGRESS;

// The book's metadata (kept, not filled in this application).
struct VelaMeta {
  std::string title, identifier, rights, author, description, date, publisher, language;
};

class Vela {
public:
  static constexpr const char* VERSION = "2.5.231";
  // The learner's identifier, kept in the settings (the media-URL request reads it there).
  static inline std::string& userID = VLConfig::userID;

  static void init(rt::Stage& stage, const std::string& defaultFont, const std::string& hostURL,
                   const std::string& mediaServer, bool bModifyMediaURL, bool bResetFlip);
  // The settings of init by name.
  struct InitOptions {
    std::string defaultFont;
    std::string hostURL;
    std::string mediaServer;
    bool bModifyMediaURL = false;
    bool bResetFlip = false;
  };
  static void init(rt::Stage& stage, const InitOptions& o) {
    init(stage, o.defaultFont, o.hostURL, o.mediaServer, o.bModifyMediaURL, o.bResetFlip);
  }
  static bool inited() { return s_inited; }

  static Vela& instance();
  // The view box of the open book (made with the root object).
  static VLViewBox& vbox();
  // The shared loading bar, made on first use.
  static ZETOPROGRESS& progressBar();

  // The page model of the open book (600 x 800, double page, until a book sets it).
  unsigned pageWidth() const { return m_pageWidth; }
  unsigned pageHeight() const { return m_pageHeight; }
  bool isDoublePage() const { return m_isDoublePage; }
  bool isDoublePage_org() const { return m_isDoublePage_org; }
  bool isOneImgTwoPage() const { return m_isOneImgTwoPage; }
  bool isVerticalTurn() const { return m_isVerticalTurn; }
  bool isOldTurn() const { return m_isOldTurn; }
  int pageFix() const { return m_pageFix; }
  unsigned maxZoomLevel() const { return m_maxZoomLevel; }
  const VelaMeta& meta() const { return m_meta; }
  const std::optional<std::string>& bgMediaURL() const { return m_bgMediaURL; }
  void setBgMediaURL(std::optional<std::string> url) { m_bgMediaURL = std::move(url); }
  // The page model from a plain object (pageWidth, pageHeight, pageFix, isDoublePage,
  // isOneImgTwoPage, isOldTurn, isVerticalTurn, zoomLevel); a key that is absent or of the
  // wrong kind keeps its value.
  void initVariable(const Json& o);
  rt::Rectangle getBodyRect() const;
  static rt::Rectangle changeViewRectByRatio(rt::Rectangle r);

  // Runs one content link for the page that holds it (page may be null).
  static void clickLink(const LinkData& link, VLPage* page);
  // Runs a link clicked in a composed text flow with the page that shows the flow; nothing
  // for a flow in no page.
  static void clickLinkFromFlow(const LinkData& link, const rt::TextFlow& flow);
  // The versions of the engine and its parts, one "name version : x" line each (CR LF).
  static std::string getVersions();
  // Unloads the open book (when the root exists) and releases the font loader.
  static void destory();

  // Closes the open book: per-book settings, package files, view box, book loader, media,
  // sound and image caches; safe to call any number of times.
  void unload();

  Vela(const Vela&) = delete;
  Vela& operator=(const Vela&) = delete;

  // Installs the root's answers in the page hooks (the view box, the current slot, the link
  // executor); init does it, and so may a host that starts the parts itself.
  static void installHooks();

private:
  Vela();
  static void openUrl(const LinkData& link);
  static void pageLink(const LinkData& link, VLPage* page);
  static void activityLink(const LinkData& link);

  static inline bool s_inited = false;
  static inline std::weak_ptr<rt::DisplayObject> s_stage;  // the stage the frame services run on
  static inline Vela* s_instance = nullptr;
  std::shared_ptr<VLViewBox> m_vbox;
  unsigned m_pageWidth = 600, m_pageHeight = 800;
  bool m_isDoublePage_org = true, m_isDoublePage = true, m_isOneImgTwoPage = false, m_isVerticalTurn = false,
       m_isOldTurn = false;
  int m_pageFix = 0;
  unsigned m_maxZoomLevel = 0;
  std::optional<std::string> m_bgMediaURL;
  VelaMeta m_meta;
};

}  // namespace vela
