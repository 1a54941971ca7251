#pragma once
// VLBoolean: an immutable boolean box; a setting holding none (std::nullopt) means not set.
namespace vela {

class VLBoolean {
public:
  explicit VLBoolean(bool value) : m_value(value) {}
  bool isTrue() const { return m_value; }
private:
  bool m_value;
};

}  // namespace vela
