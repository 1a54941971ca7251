#include "vela/engine/Vela.h"

#include "rt/display/Stage.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/cursors/CustomCursor.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/loader/VLImgLoader.h"
#include "vela/engine/loader/VLMediaLoader.h"
#include "vela/engine/loader/VLZPKManager.h"

namespace vela {

Vela& Vela::instance() {
  static Vela s;
  return s;
}

void Vela::init(rt::Stage& stage, const std::string& defaultFont, const std::string& hostURL,
                const std::string& mediaServer, bool bModifyMediaURL, bool bResetFlip) {
  stage.setScaleMode(rt::StageScaleMode::NoScale);
  stage.setAlign(rt::StageAlign::TopLeft);
  if (!s_inited) {
    // 30 idle entries, growth 10: the pool keeps at most 30 + 5 x 10 = 80 idle entries.
    DelayPool::allocateDelay(&stage, 30, 10);
    // Bitmap cursors where the device has a mouse pointer; nothing on phones.
    CustomCursor::tipFont = VLConfig::defaultFormat()->fontFamily.value_or("Roboto");
    CustomCursor::init(std::static_pointer_cast<rt::Stage>(stage.shared()));
    // The action system, without an editor; its clock stays stopped until a slot plays.
    ActionManager::initInstance(&stage, false);
    s_inited = true;
  }
  VLConfig::defaultFormat()->fontFamily = defaultFont;
  VLConfig::bResetFlip = bResetFlip;
  VLConfig::hostURL = hostURL;
  VLConfig::mediaServer = mediaServer;
  VLConfig::bModifyMediaURL = bModifyMediaURL;
}

rt::Rectangle Vela::getBodyRect() const {
  rt::Rectangle r(0, 0, m_pageWidth, m_pageHeight);
  if (m_isDoublePage && !m_isOneImgTwoPage) {
    if (m_isVerticalTurn) r.height = 2.0 * m_pageHeight;
    else r.width = 2.0 * m_pageWidth;
  }
  return changeViewRectByRatio(r);
}

rt::Rectangle Vela::changeViewRectByRatio(rt::Rectangle r) {
  double ratio = VLConfig::viewRatio;
  if (ratio < 0 || r.width <= 0) return r;
  if (r.height / r.width < ratio) {
    double h = ratio * r.width;
    r.y = (r.height - h) / 2;
    r.height = h;
  }
  return r;
}

void Vela::unload() {
  VLConfig::unload();
  VLZPKManager::cleanUp();
  VLMediaLoader::unloadCache();
  SoundCache::clearChahe();
  VLImgLoader::clearChahe();
}

}  // namespace vela
