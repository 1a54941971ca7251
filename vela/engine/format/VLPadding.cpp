#include "vela/engine/format/VLPadding.h"

#include "vela/engine/VLStyle.h"

namespace vela {

VLPadding::VLPadding(const VLStyle& style) {
  static constexpr VLStyle::Name kAll(VLStyle::ST_padding), kLeft(VLStyle::ST_paddingLeft),
      kRight(VLStyle::ST_paddingRight), kTop(VLStyle::ST_paddingTop), kBottom(VLStyle::ST_paddingBottom);
  auto read = [&](const VLStyle::Name& name) {
    return VLLength::parse(style.findStyle(name).value_or(std::string_view()));
  };
  if (auto all = read(kAll)) left = right = top = bottom = all;
  if (auto l = read(kLeft)) left = l;
  if (auto l = read(kRight)) right = l;
  if (auto l = read(kTop)) top = l;
  if (auto l = read(kBottom)) bottom = l;
}

}  // namespace vela
