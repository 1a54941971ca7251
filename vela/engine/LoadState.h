#pragma once
// LoadState: ordered load states shared by elements, loaders, page slots, players and actions.
// Code compares them by order (below LOADING: not begun; above LOADING: settled; at or above
// LOADED: usable; ERROR lies between), so the numbers are part of the contract.
#include <cstdint>

namespace vela {

class LoadState {
public:
  static constexpr std::uint32_t UNLOAD = 0;
  static constexpr std::uint32_t UNINITED = 1;
  static constexpr std::uint32_t INITED = 2;
  static constexpr std::uint32_t LOADING = 3;
  static constexpr std::uint32_t ERROR = 9;
  static constexpr std::uint32_t LOADED = 10;
  static constexpr std::uint32_t PAUSED = 11;
  static constexpr std::uint32_t STARTED = 12;
  static constexpr std::uint32_t SEEK = 13;
  static constexpr std::uint32_t FINISH = 100;
  static constexpr std::uint32_t RETURNSTARTED = 110;
  static constexpr std::uint32_t RETURNFINISH = 120;
};

}  // namespace vela
