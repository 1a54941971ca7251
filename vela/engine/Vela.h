#pragma once
// Vela: the page engine's root object and single entry for the shell. init() starts the
// engine on the stage once: unscaled top-left stage, the frame-delay scheduler, the custom
// cursors, the action clock (made, stopped) and the settings the shell passes.
#include <functional>
#include <memory>
#include <string>

#include "rt/core/Geom.h"
#include "vela/engine/VLConfig.h"

namespace rt {
class Stage;
}

namespace vela {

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

  // The page model of the open book (600 x 800, double page, until a book sets it).
  unsigned pageWidth() const { return m_pageWidth; }
  unsigned pageHeight() const { return m_pageHeight; }
  bool isDoublePage() const { return m_isDoublePage; }
  rt::Rectangle getBodyRect() const;
  static rt::Rectangle changeViewRectByRatio(rt::Rectangle r);

  // Resets the per-book settings, closes the content package and empties the media, sound and
  // image caches; safe to call any time.
  void unload();

private:
  Vela() = default;
  static inline bool s_inited = false;
  unsigned m_pageWidth = 600, m_pageHeight = 800;
  bool m_isDoublePage = true, m_isOneImgTwoPage = false, m_isVerticalTurn = false;
};

}  // namespace vela
