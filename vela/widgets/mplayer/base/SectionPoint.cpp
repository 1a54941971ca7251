/*
 * Turns section text into lists of shared section objects and back into number pairs. Both parse
 * and copy empty their destination through clearList before adding anything, so the old sections
 * are released even when nothing new follows.
 */
#include "vela/widgets/mplayer/base/SectionPoint.h"

#include "rt/data/Json.h"

namespace vela {

void SectionPoint::clearList(SectionList& list) {
  // The list is already empty while release() runs, and the old pointers stay alive until this
  // function returns.
  auto old = std::move(list);
  list.clear();
  for (auto& s : old)
    if (s) s->release();
}

void SectionPoint::parse(const std::string& text, SectionList* list) {
  if (!list) return;
  clearList(*list);
  auto json = rt::parseJson(text);
  if (!json || !json->is_array()) return;
  for (const auto& pair : *json) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number()) continue;
    double start = pair[0].get<double>(), end = pair[1].get<double>();
    if (start >= 0 && end > start) list->push_back(std::make_shared<SectionPoint>(start, end));
  }
}

void SectionPoint::copy(SectionList* target, const SectionList* source) {
  // Copying a list onto itself must stop here, since clearList would empty the source before it is
  // read.
  if (!target || !source || target == source) return;
  clearList(*target);
  for (const auto& s : *source)
    if (s) target->push_back(std::make_shared<SectionPoint>(s->start(), s->end()));
}

std::vector<std::vector<double>> SectionPoint::toArray(const SectionList* list, bool* ok) {
  if (ok) *ok = list != nullptr;
  std::vector<std::vector<double>> out;
  if (!list) return out;
  for (const auto& s : *list)
    if (s) out.push_back({s->start(), s->end()});
  return out;
}

}  // namespace vela
