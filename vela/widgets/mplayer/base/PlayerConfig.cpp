/*
 * Implements the copying and cleanup of a player's settings. clone fills a new object through
 * copy, and MPRBase::setConfig uses the same copy to change settings in place.
 */
#include "vela/widgets/mplayer/base/PlayerConfig.h"

namespace vela {

PlayerConfig::~PlayerConfig() {
  if (sections) SectionPoint::clearList(*sections);
}

bool PlayerConfig::isLoadControls(bool isVideo) const {
  // The centre button, loading sign and script strip count for video only, so audio without a
  // control box gives false.
  return controlBox || (isVideo && (centerPlayBtn || centerLoading || viewScriptBox));
}

rt::URLRequest PlayerConfig::pcGetRequest(const std::string& url) const { return rt::URLRequest(url); }

PlayerConfigPtr PlayerConfig::clone() const {
  // makeEmpty and copy are both virtual: a subclass with values of its own has to override both
  // for its clones to be complete.
  auto c = makeEmpty();
  c->copy(*this);
  return c;
}

void PlayerConfig::copy(const PlayerConfig& f) {
  // The fields are listed by hand, so one added to the class but not here would keep its default
  // in clones. The class-wide seek-bar values are shared and need no copying.
  if (&f == this) return;
  autoPlay = f.autoPlay;
  controlBox = f.controlBox;
  typeOfPosByMouse = f.typeOfPosByMouse;
  loop = f.loop;
  muted = f.muted;
  preload = f.preload;
  scaleMode = f.scaleMode;
  bgColor = f.bgColor;
  initTime = f.initTime;
  startTime = f.startTime;
  endTime = f.endTime;
  chkTime = f.chkTime;
  playBtn = f.playBtn;
  closeBtn = f.closeBtn;
  popupBtn = f.popupBtn;
  fullscreenBtn = f.fullscreenBtn;
  volumeBtn = f.volumeBtn;
  centerPlayBtn = f.centerPlayBtn;
  centerLoading = f.centerLoading;
  mousePlayPause = f.mousePlayPause;
  bDoFullscreen = f.bDoFullscreen;
  volumeBox = f.volumeBox;
  speedBtn = f.speedBtn;
  scroller = f.scroller;
  togglePlayBtn = f.togglePlayBtn;
  autoBtn = f.autoBtn;
  langBtn = f.langBtn;
  menuOverlap = f.menuOverlap;
  haveScript = f.haveScript;
  viewScriptBox = f.viewScriptBox;
  bScriptBtn = f.bScriptBtn;
  scriptViewLang = f.scriptViewLang;
  defaultVolume = f.defaultVolume;
  etcData = f.etcData;
  lenOfFvlToFile = f.lenOfFvlToFile;
  SectionPoint::copy(sections.get(), f.sections.get());
}

}  // namespace vela
