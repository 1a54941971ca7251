#pragma once
// SharedName: a short name that many objects hold (a kind, a style word, a state), kept once
// for the program: each holder keeps a pointer to the one copy instead of a string of its own.
// The copies last to the end of the program (pooled objects outlive other statics).
#include <string>
#include <string_view>

namespace vela {

class SharedName {
public:
  SharedName() : m_name(&intern({})) {}
  SharedName(std::string_view name) : m_name(&intern(name)) {}
  SharedName(const char* name) : SharedName(std::string_view(name)) {}
  SharedName(const std::string& name) : SharedName(std::string_view(name)) {}

  const std::string& str() const { return *m_name; }
  operator const std::string&() const { return *m_name; }
  bool empty() const { return m_name->empty(); }

  friend bool operator==(const SharedName& a, const SharedName& b) { return a.m_name == b.m_name; }
  friend bool operator==(const SharedName& a, const char* b) { return *a.m_name == b; }
  friend bool operator==(const SharedName& a, const std::string& b) { return *a.m_name == b; }
  friend bool operator==(const SharedName& a, std::string_view b) { return *a.m_name == b; }

  // The program's one copy of a name.
  static const std::string& intern(std::string_view name);

private:
  const std::string* m_name;
};

}  // namespace vela
