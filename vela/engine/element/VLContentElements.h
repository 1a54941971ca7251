#pragma once
// VLContentElements: the engine's start-up of the pages and content elements: puts their
// classes in the tag factory (page, text box, images, buttons, boxes, audio and video, flip
// cards, masks, connector lines, tables), the image button behind
// the component element, the shared bitmap loader behind the format model's pictures, and the
// player controls media players build.
namespace vela {

class VLContentElements {
public:
  static void install();
};

}  // namespace vela
