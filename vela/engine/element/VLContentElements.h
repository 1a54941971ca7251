#pragma once
// VLContentElements: the engine's start-up of the content elements: puts their classes in the
// tag factory, the image button behind the component element, and the shared bitmap loader
// behind the format model's pictures.
namespace vela {

class VLContentElements {
public:
  static void install();
};

}  // namespace vela
