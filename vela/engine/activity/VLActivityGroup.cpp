/*
 * Builds a group from its JSON entry and searches its items. The constructor copies id and src and
 * wraps each "data" entry in a shared VLActivityData; the lookups then scan those in order and
 * return the first match.
 */
#include "vela/engine/activity/VLActivityGroup.h"

#include "vela/engine/VLAttr.h"

namespace vela {

VLActivityGroup::VLActivityGroup(const Json& group) {
  if (!group.is_object()) return;
  if (auto it = group.find(VLAttr::ID); it != group.end()) m_id = StrUtil::nteString(*it, "");
  if (auto it = group.find(VLAttr::SRC); it != group.end()) m_src = *it;
  auto data = group.find(VLAttr::DATA);
  if (data == group.end() || !data->is_array()) return;
  m_datas.reserve(data->size());
  for (const Json& item : *data) m_datas.push_back(std::make_shared<VLActivityData>(item));
}

std::vector<std::string> VLActivityGroup::types() const {
  std::vector<std::string> out;
  out.reserve(m_datas.size());
  for (auto& d : m_datas) out.push_back(d->type());
  return out;
}

// An item without an id compares as an empty string. Callers must expect null when nothing
// matches.
std::shared_ptr<VLActivityData> VLActivityGroup::getDataById(const std::string& id) const {
  for (auto& d : m_datas)
    if (d->id() == id) return d;
  return nullptr;
}

std::shared_ptr<VLActivityData> VLActivityGroup::getDataByType(const std::string& type) const {
  for (auto& d : m_datas)
    if (d->type() == type) return d;
  return nullptr;
}

}  // namespace vela
