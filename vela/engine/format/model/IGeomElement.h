#pragma once
// IGeomElement: what an element geometry asks of the element that owns it. The element (page
// engine) implements it; the geometry lays the element out, composes its animation and carries
// out the action system's commands through it. Hooks an element kind does not have keep the
// defaults.
#include <cstdint>
#include <string>
#include <vector>

#include "vela/common/action/IActionTarget.h"

namespace rt {
class DisplayObject;
}

namespace vela {

class Action;
class IActionPlayer;
class LinkData;
class VLElementGeom;

// A layer whose alpha the composition varies from its authored value: the background layer
// and the icon.
class IFadeLayer {
public:
  virtual ~IFadeLayer() = default;
  virtual double alphaOrg() const = 0;
  virtual void setLayerAlpha(double alpha) = 0;
};

class IGeomElement {
public:
  // How the play and stop commands reach an element, and what the action system asks of its
  // kind. Each concrete element class has one.
  enum class Kind {
    Plain,
    EmbedMovie,    // frames: playFrom / stopAt
    Media,         // audio, video: playFrom / stopAt in ms
    Stroke,        // stroke order: playFrom / stopAt in strokes
    PopupButton,   // doPopup
    ActivityText,  // playElement / pauseElement
    Timer,         // playElement / pauseElement
    WebFrame,      // setEmbed
    Camera,        // playElement / pauseElement
    TalkBox,       // playFrom(-1) / stopAt(-1) of its lines
    Recorder,
    Card,
  };

  virtual ~IGeomElement() = default;

  // The element as a display object: matrix, alpha, visibility, snapshots, events.
  virtual rt::DisplayObject* geomDisplay() = 0;
  // The owner container's geometry; none without owner.
  virtual VLElementGeom* ownerGeom() const = 0;
  // Container children's geometries in document order (empty for other elements).
  virtual std::vector<VLElementGeom*> childGeoms() const { return {}; }
  virtual bool isContainer() const { return false; }
  virtual bool isPage() const { return false; }
  virtual bool isTableCell() const { return false; }
  // False: no border is read from the style (the table, whose cells carry the lines).
  virtual bool isHaveBorder() const { return true; }

  // The geometry's notices.
  virtual void changedSize() {}
  // The borders were read from the style or changed.
  virtual void changedBorders() {}
  virtual void changedGeomMatrix() = 0;
  virtual void resized() {}

  // Visibility and opacity (the element's extra information).
  virtual bool displayFlag() const = 0;
  virtual bool displayOrg() const = 0;
  virtual void setDisplay(bool show, bool authored) = 0;
  virtual double opacity() const = 0;
  // The layers with their own alpha, or none.
  virtual IFadeLayer* backgroundFade() { return nullptr; }
  virtual IFadeLayer* iconFade() { return nullptr; }

  virtual Kind geomKind() const { return Kind::Plain; }
  // A container whose id is "activity_question".
  virtual bool isQuestionGroup() const { return false; }
  virtual std::uint32_t elementLoadState() const = 0;

  // Page services; without a page the defaults answer.
  virtual void followLink(const LinkData& /*link*/) {}
  virtual std::string absUrl(const std::string& url) const { return url; }
  virtual std::int32_t packageLength(const std::string& /*url*/) const { return 0; }
  virtual std::vector<std::uint8_t> packageBytes(const std::string& /*url*/) const { return {}; }
  // The geometry of the owner's direct child with the id; none without owner or match.
  virtual VLElementGeom* siblingGeomById(const std::string& /*id*/) const { return nullptr; }
  // Every action of the element's page and its descendants.
  virtual std::vector<Action*> pageActions() const { return {}; }
  virtual IActionPlayer* mediaPlayer() const { return nullptr; }
  // The helper character's state text; other kinds ignore it and give "".
  virtual void setEtcText(const std::string& /*text*/) {}
  virtual std::string etcText() const { return ""; }

  // Play and stop by kind (see Kind). Ranges: start, end and loop as the command gives them.
  virtual PlayStopState rangeState() const { return {}; }
  virtual void playRange(double /*start*/, double /*end*/, int /*loop*/) {}
  virtual void stopRange(double /*at*/) {}
  virtual void doPopup(bool /*open*/, bool /*byTap*/) {}
  virtual void playElement(bool /*flag*/) {}
  virtual void pauseElement() {}
  virtual void setEmbed(bool /*on*/) {}
  virtual void linesPlayFrom(int /*line*/) {}
  virtual void linesStopAt(int /*line*/) {}
};

}  // namespace vela
