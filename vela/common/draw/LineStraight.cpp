#include "vela/common/draw/LineStraight.h"

#include <algorithm>

#include "vela/common/draw/CapUtil.h"
#include "vela/common/draw/LineInfo.h"

namespace vela {

void LineStraight::draw(rt::Graphics* target, const LineInfo& line, bool hitArea, double alpha) {
  if (!target || !line.valid() || !line.startObj()->pt() || !line.endObj()->pt()) return;
  const rt::Point S = *line.startObj()->pt(), E = *line.endObj()->pt();
  const double w = line.lineWidth();
  rt::Point s2 = CapUtil::draw(target, line.startCap(), w, line.lineColor(), E, S, alpha);
  rt::Point e2 = CapUtil::draw(target, line.endCap(), w, line.lineColor(), S, E, alpha);

  CustomGraphicsPtr pen = LineInfo::getCustomGraphic(target, line);
  LineInfo::setLineStyle(*pen, line, alpha);
  pen->myMoveTo(s2.x, s2.y);
  pen->myLineTo(e2.x, e2.y);
  pen->myEndFill();
  CustomGraphics::returnInstance(pen);

  if (hitArea) {
    CustomGraphicsPtr hit = CustomGraphics::getInstance(CustomGraphics::SOLID, target);
    hit->myLineStyle(std::max(4.0, 2 * w), 0, 0);
    hit->myMoveTo(s2.x, s2.y);
    hit->myLineTo(e2.x, e2.y);
    hit->myEndFill();
    CustomGraphics::returnInstance(hit);
  }
}

}  // namespace vela
