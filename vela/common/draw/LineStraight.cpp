/*
 * Strokes a straight line between the points that the two cap drawings return, so both caps have
 * to be drawn before the path.
 */
#include "vela/common/draw/LineStraight.h"

#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/LineInfo.h"

namespace vela {

void LineStraight::draw(rt::Graphics* target, const LineInfo& line, bool hitArea, double alpha) {
  // The anchor points are dereferenced below, so a line missing either one draws nothing, caps
  // included.
  if (!target || !line.valid() || !line.startObj()->pt() || !line.endObj()->pt()) return;
  const rt::Point S = *line.startObj()->pt(), E = *line.endObj()->pt();
  const double w = line.lineWidth();
  rt::Point s2 = CapUtil::draw(target, line.startCap(), w, line.lineColor(), E, S, alpha);
  rt::Point e2 = CapUtil::draw(target, line.endCap(), w, line.lineColor(), S, E, alpha);

  LineInfo::strokePath(target, line, alpha, hitArea, [&](CustomGraphics& pen) {
    pen.myMoveTo(s2.x, s2.y);
    pen.myLineTo(e2.x, e2.y);
  });
}

}  // namespace vela
