#pragma once
// IImgButton: a button that shows one authored picture per state (normal, over, down,
// disabled, and on a toggle the same four of its on side).
#include <cstdint>
#include <memory>
#include <vector>

namespace vela {

class VLImgInfo;

class IImgButton {
public:
  virtual ~IImgButton() = default;
  // A VLConstant::BTN_* index.
  virtual std::uint32_t state() const = 0;
  virtual void setState(std::uint32_t v) = 0;
  // One slot per state index.
  virtual const std::vector<std::unique_ptr<VLImgInfo>>& infos() const = 0;
};

}  // namespace vela
