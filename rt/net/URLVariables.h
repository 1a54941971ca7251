#pragma once
// URLVariables: ordered name=value pairs, written as an URL-encoded UTF-8 query.
#include <string>
#include <utility>
#include <vector>

namespace rt {

class URLVariables {
public:
  URLVariables() = default;
  // Parses "a=1&b=2" (form decoding); pairs without "=" get an empty value.
  explicit URLVariables(const std::string& query) { decode(query); }

  void decode(const std::string& query);
  // "name=value&..." with every name and value percent-encoded.
  std::string toString() const;

  // Replaces the first value of name (or appends it).
  void set(const std::string& name, const std::string& value);
  // Appends a pair even when the name is already present.
  void add(const std::string& name, const std::string& value) { m_pairs.emplace_back(name, value); }
  bool has(const std::string& name) const;
  // The first value of name, or fallback.
  std::string get(const std::string& name, const std::string& fallback = {}) const;
  void remove(const std::string& name);

  const std::vector<std::pair<std::string, std::string>>& pairs() const { return m_pairs; }
  bool empty() const { return m_pairs.empty(); }
  std::size_t size() const { return m_pairs.size(); }

private:
  std::vector<std::pair<std::string, std::string>> m_pairs;
};

}  // namespace rt
