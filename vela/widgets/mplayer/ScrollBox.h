#pragma once
// ScrollBox: the seek bar of the control bar. It shows how far playback has come with the
// elapsed and total time as text, seeks by dragging its knob or tapping the bar within the
// player's seek policy (free, never, or not beyond the furthest point reached), blinks its
// knob where a seek is refused, and carries activity markers (PopupPoint) and tappable
// section markers (the player's sections), a section playing up to its end.
#include <map>
#include <memory>

#include "rt/core/Event.h"
#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "rt/text/TextField.h"
#include "vela/common/player/PopupPoint.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "vela/widgets/mplayer/base/SectionPoint.h"
#include "rt/core/Connection.h"

namespace vela {

class ScrollBox : public rt::Sprite {
public:
  explicit ScrollBox(MPRBase* player);
  ~ScrollBox() override;

  // Knob, unused and used activity-marker looks, time text, off and on section looks.
  void initUI(rt::DisplayObjectPtr btn, rt::DisplayObjectPtr popupPoint, rt::DisplayObjectPtr usedPoint,
              std::shared_ptr<rt::TextField> timer, rt::DisplayObjectPtr sectionOff, rt::DisplayObjectPtr sectionOn);
  void resize(double width, double height);
  void addPopupPoint(const PopupPointList& points);
  void reset();
  void clear();
  void unload();
  const SectionPointPtr& curSection() const { return m_curSection; }
  void clearCurSection();

  // Formats ms as m:ss or h:mm:ss (rounded to whole seconds, negative as 0).
  static std::string timeText(double ms);

  // For the owner and tests.
  rt::DisplayObject* knob() const { return m_btn.get(); }
  rt::TextField* timeField() const { return m_tf.get(); }
  double barLength() const { return m_progW; }
  double layoutWidth() const { return m_width; }
  double textWidth() const { return m_tfW; }
  double maxTime() const { return m_maxTime; }
  int blinkCount() const { return m_blinkCnt; }
  int dragState() const { return m_nBtnDrag; }
  double progressThickness() const { return m_progH; }
  // The marker object of a section or of an activity marker (null when it has none).
  rt::Sprite* sectionMarker(const SectionPoint* s) const;
  rt::Shape* pointMarker(const PopupPoint* p) const;
  bool sectionOn(const SectionPoint* s) const;

private:
  struct SectionMark {
    std::weak_ptr<SectionPoint> section;
    rt::SpritePtr sprite;
    int idx = -1;
    bool on = false;
  };
  struct PointMark {
    rt::ShapePtr shape;
    bool drawnUsed = false;
  };

  SectionList* sections() const;
  int policy() const;
  bool controlsOn() const;
  double limit() const;
  void _durationChange(rt::Event* e);
  void _timeChange(rt::Event& e);
  void _completed(rt::Event& e);
  void _drawProgress();
  void _setProgText();
  void _drawPoints();
  void _drawSections();
  void _drawPointLook(PopupPoint& p, PointMark& m);
  void _setSectionOn(SectionMark& m, bool on);
  void _sectionUp(const SectionPointPtr& s);
  void _mouseDown(rt::Event& e);
  void _mouseUp(rt::Event& e);
  void _dragMove(rt::Event& e);
  void _dragUp(rt::Event& e);
  void _removed(rt::Event& e);
  void _seekTo(double t);
  double _targetAt(double localX) const;
  void listenStage(bool on);
  void startBlink();
  void stopBlink();
  void _blinkHandler(rt::Event& e);
  void dropPointMarks();
  void dropSectionMarks();
  void listenPlayer(bool on);

  int m_progH;
  MPRBase* m_player;
  std::shared_ptr<rt::TextField> m_tf;
  double m_tfW = NAN;
  double m_progW = NAN;
  rt::ShapePtr m_curShape;
  rt::DisplayObjectPtr m_btn;
  int m_nBtnDrag = 0;
  rt::Point m_downPt, m_downPos;
  double m_width = NAN, m_height = NAN;
  PopupPointList m_points;
  int m_blinkCnt = -1;
  double m_maxTime = 0;
  SectionPointPtr m_curSection;

  std::unique_ptr<rt::Graphics> m_pointLook, m_usedLook, m_sectionOff, m_sectionOnLook;
  std::map<const PopupPoint*, PointMark> m_pointMarks;
  std::map<const SectionPoint*, SectionMark> m_sectionMarks;
  std::weak_ptr<rt::EventDispatcher> m_stage;
  bool m_listeningPlayer = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using ScrollBoxPtr = std::shared_ptr<ScrollBox>;

}  // namespace vela
