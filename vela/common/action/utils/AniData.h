#pragma once
// AniData: one pose contribution of one action for one tick, handed to the action target.
// Records come from one process-wide free list that only grows; the target gives back every
// record it composes.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "rt/core/Geom.h"

namespace vela {

class AniData {
public:
  static constexpr std::uint32_t ALPHA = 0;
  static constexpr std::uint32_t ALPHA_ROUTE = 1;
  static constexpr std::uint32_t MOVE = 2;
  static constexpr std::uint32_t MOVE_ROUTE = 3;
  static constexpr std::uint32_t MOVE_ABS = 4;
  static constexpr std::uint32_t ROTATE = 5;
  static constexpr std::uint32_t ROTATE_ROUTE = 6;
  static constexpr std::uint32_t ROTATE_ABS = 7;
  static constexpr std::uint32_t SCALE = 8;
  static constexpr std::uint32_t SCALE_RATIO = 9;
  static constexpr std::uint32_t SKEW = 11;
  static constexpr std::uint32_t ALPHA_BG = 101;
  static constexpr std::uint32_t ALPHA_BG_ROUTE = 102;
  static constexpr std::uint32_t ALPHA_ICON = 103;
  static constexpr std::uint32_t ALPHA_ICON_ROUTE = 104;

  // The value of a record: a number or a point, by kind.
  struct Value {
    Value(double n) : number(n), isPoint(false) {}  // NOLINT: numbers convert
    Value(const rt::Point& p) : pt(p), isPoint(true) {}  // NOLINT: points convert
    double number = 0;
    rt::Point pt;
    bool isPoint;
  };

  // Takes a record from the free list (growing it by 10 when empty) and fills it. A kind that
  // is not one of the 15, a value of the wrong form or a rotation without axis throws
  // std::invalid_argument with an empty message; the record taken is then not given back.
  static AniData* getInstance(std::uint32_t type, const Value& value, std::optional<rt::Point> axis,
                              std::uint32_t stime, std::uint32_t ctime, std::int32_t ptime);
  static void returnInstance(AniData* record);
  // Records on the free list (tests and the benchmark).
  static std::size_t freeCount();

  static bool isNumberKind(std::uint32_t type);
  static bool isPointKind(std::uint32_t type);
  static bool isRotateKind(std::uint32_t type);

  // Puts one tick's records into record order: ascending ptime where both are 0 or more,
  // then ctime, then stime. That relation is not transitive, so the order is built by stable
  // insertion (each record goes after every earlier one that is not later than it), which is
  // the sorted order wherever the relation orders the set, and well defined everywhere.
  static void sortRecords(std::vector<AniData*>& records);
  // -1 when a comes before b, 1 when after, 0 when the order does not tell them apart.
  static int compare(const AniData& a, const AniData& b);

  std::uint32_t type() const { return m_type; }
  double number() const { return m_number; }
  const rt::Point& pt() const { return m_pt; }
  const std::optional<rt::Point>& axis() const { return m_axis; }
  std::uint32_t stime() const { return m_stime; }
  std::uint32_t ctime() const { return m_ctime; }
  std::int32_t ptime() const { return m_ptime; }

private:
  AniData() = default;
  std::uint32_t m_type = 0;
  double m_number = 0;
  rt::Point m_pt;
  std::optional<rt::Point> m_axis;
  std::uint32_t m_stime = 0, m_ctime = 0;
  std::int32_t m_ptime = -1;
};

}  // namespace vela
