#pragma once
// VLLang: one translation and help language (code, shown name, font, secondary language).
#include <memory>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"

namespace vela {

class VLLang;
using VLLangPtr = std::shared_ptr<VLLang>;

class VLLang {
public:
  VLLang(std::string code, std::string name, std::string font, VLLangPtr sub = nullptr)
      : m_code(std::move(code)), m_name(std::move(name)), m_font(std::move(font)), m_sub(std::move(sub)) {}

  const std::string& code() const { return m_code; }
  const std::string& font() const { return m_font; }
  const VLLangPtr& sub() const { return m_sub; }

  // The first entry whose code equals code exactly (case counts), or null.
  static VLLangPtr getLangByCode(const std::vector<VLLangPtr>& list, const std::string& code) {
    for (auto& l : list)
      if (l && l->m_code == code) return l;
    return nullptr;
  }
  // [{label: name, value: code}, ...] for language choosers.
  static Json getList(const std::vector<VLLangPtr>& list) {
    Json out = Json::array();
    for (auto& l : list)
      if (l) out.push_back(Json{{"label", l->m_name}, {"value", l->m_code}});
    return out;
  }

  std::string m_code;
  std::string m_name;
  std::string m_font;
  VLLangPtr m_sub;
};

}  // namespace vela
