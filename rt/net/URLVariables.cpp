/*
 * Keeps the pairs in one ordered list that may hold a name more than once. Text is split before it
 * is decoded, and each lookup is a linear scan by exact, decoded name.
 */
#include "rt/net/URLVariables.h"

#include <algorithm>

#include "rt/net/UrlCodec.h"

namespace rt {

void URLVariables::decode(const std::string& query) {
  std::size_t pos = 0;
  // For "a=1&&b" this adds a=1, skips the empty item between the ampersands, then adds b with an
  // empty value.
  while (pos <= query.size()) {
    std::size_t amp = query.find('&', pos);
    std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (!item.empty()) {
      // Only the first "=" separates, so "a=b=c" gives the name a and the value "b=c".
      std::size_t eq = item.find('=');
      if (eq == std::string::npos) add(url::decodeForm(item), {});
      else add(url::decodeForm(item.substr(0, eq)), url::decodeForm(item.substr(eq + 1)));
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
}

std::string URLVariables::toString() const {
  std::string out;
  for (auto& [name, value] : m_pairs) {
    if (!out.empty()) out += '&';
    out += url::encodeComponent(name);
    out += '=';
    out += url::encodeComponent(value);
  }
  return out;
}

void URLVariables::set(const std::string& name, const std::string& value) {
  // Later duplicates of the name keep their values; remove(), by contrast, erases every match.
  for (auto& p : m_pairs)
    if (p.first == name) { p.second = value; return; }
  add(name, value);
}

bool URLVariables::has(const std::string& name) const {
  return std::any_of(m_pairs.begin(), m_pairs.end(), [&](auto& p) { return p.first == name; });
}

std::string URLVariables::get(const std::string& name, const std::string& fallback) const {
  for (auto& p : m_pairs)
    if (p.first == name) return p.second;
  return fallback;
}

void URLVariables::remove(const std::string& name) {
  m_pairs.erase(std::remove_if(m_pairs.begin(), m_pairs.end(), [&](auto& p) { return p.first == name; }),
                m_pairs.end());
}

}  // namespace rt
