/*
 * Recycles pose records and puts one tick's records in order. getInstance pops a record, validates
 * the kind and overwrites its fields; returnInstance pushes it back for reuse. Neither function
 * locks, so callers must not use the list from several threads at once.
 */
#include "vela/common/action/utils/AniData.h"

#include <memory>

namespace vela {

namespace {
// The free list, and the storage of every record ever made (records live for the process).
std::vector<AniData*>& freeList() {
  static std::vector<AniData*> list;
  return list;
}
}  // namespace

bool AniData::isNumberKind(std::uint32_t t) {
  return t == ALPHA || t == ALPHA_ROUTE || t == ALPHA_BG || t == ALPHA_BG_ROUTE || t == ALPHA_ICON ||
         t == ALPHA_ICON_ROUTE || isRotateKind(t);
}
bool AniData::isPointKind(std::uint32_t t) {
  return t == MOVE || t == MOVE_ROUTE || t == MOVE_ABS || t == SCALE || t == SCALE_RATIO || t == SKEW;
}
bool AniData::isRotateKind(std::uint32_t t) { return t == ROTATE || t == ROTATE_ROUTE || t == ROTATE_ABS; }

AniData* AniData::getInstance(std::uint32_t type, const Value& value, std::optional<rt::Point> axis,
                              std::uint32_t stime, std::uint32_t ctime, std::int32_t ptime) {
  auto& list = freeList();
  if (list.empty()) {
    static std::vector<std::unique_ptr<AniData>> store;
    for (int i = 0; i < 10; ++i) {
      store.emplace_back(new AniData());
      list.push_back(store.back().get());
    }
  }
  AniData* r = list.back();
  list.pop_back();
  bool ok = isPointKind(type) ? value.isPoint : (isNumberKind(type) && !value.isPoint);
  if (ok && isRotateKind(type) && !axis) ok = false;
  if (!ok) throw std::invalid_argument("");
  r->m_type = type;
  // The form not in use is reset, so a recycled record does not show its previous value.
  r->m_number = value.isPoint ? 0 : value.number;
  r->m_pt = value.isPoint ? value.pt : rt::Point{};
  r->m_axis = axis;
  r->m_stime = stime;
  r->m_ctime = ctime;
  r->m_ptime = ptime;
  return r;
}

void AniData::returnInstance(AniData* record) {
  // A record must be given back once: a second return would list it twice, and two later callers
  // would share it.
  if (record) freeList().push_back(record);
}

std::size_t AniData::freeCount() { return freeList().size(); }

int AniData::compare(const AniData& a, const AniData& b) {
  // An example of the missing transitivity, as (ptime, ctime): (5, 1) precedes (-1, 2), which
  // precedes (3, 3), yet (3, 3) precedes (5, 1). std::sort must not be given this relation.
  if (a.m_ptime >= 0 && b.m_ptime >= 0 && a.m_ptime != b.m_ptime) return a.m_ptime < b.m_ptime ? -1 : 1;
  if (a.m_ctime != b.m_ctime) return a.m_ctime < b.m_ctime ? -1 : 1;
  if (a.m_stime != b.m_stime) return a.m_stime < b.m_stime ? -1 : 1;
  return 0;
}

void AniData::sortRecords(std::vector<AniData*>& records) {
  for (std::size_t i = 1; i < records.size(); ++i) {
    AniData* r = records[i];
    std::size_t j = i;
    while (j > 0 && compare(*records[j - 1], *r) > 0) {
      records[j] = records[j - 1];
      --j;
    }
    records[j] = r;
  }
}

}  // namespace vela
