#pragma once
// ITalkScriptBox: what a dialogue line reads of the box that holds it: the role looks, the
// learner's icon, the paddings and gaps, the margins of the balloon, and the restack call.
#include "rt/display/BitmapData.h"

namespace vela {

class VLTalkConfig;

struct TalkMargins {
  double left = 0, right = 0, top = 0, bottom = 0;
};

class ITalkScriptBox {
public:
  virtual ~ITalkScriptBox() = default;
  virtual const VLTalkConfig& cfgA() const = 0;
  virtual const VLTalkConfig& cfgB() const = 0;
  // The learner's icon, or none.
  virtual rt::BitmapDataPtr myIconData() const = 0;
  virtual double paddingLR() const = 0;
  virtual double paddingTB() const = 0;
  virtual double gapIcon() const = 0;
  virtual double roundR() const = 0;
  // The margins of the box's style: the balloon's inner margins around the text.
  virtual TalkMargins scriptMargins() const = 0;
  // Stacks the visible lines by their heights after a line's layout or visibility changed.
  virtual void updateScript() = 0;
};

}  // namespace vela
