/*
 * Turns the font records of the registry, or of a replacement source, into one shared list of
 * families and looks names up in it. The list is built on the first read and kept until it is
 * reset or the source is replaced, so a change of useDeviceFonts takes effect only after that.
 */
#include "vela/engine/VLFont.h"

#include <algorithm>
#include <optional>

#include "rt/core/Trace.h"
#include "vela/engine/VLConfig.h"

namespace vela {

namespace {
std::optional<std::vector<VLFontPtr>>& list() {
  static std::optional<std::vector<VLFontPtr>> l;
  return l;
}
VLFont::FontSource& source() {
  static VLFont::FontSource s;
  return s;
}
}  // namespace

VLFont::VLFont(const rt::FontInfo& font) : m_font(font), m_label(font.fontName), m_type(font.fontType) {
  setFace(font.fontStyle);
}

void VLFont::setFace(rt::FontStyle s) {
  switch (s) {
    case rt::FontStyle::Regular: m_regular = true; break;
    case rt::FontStyle::Bold: m_bold = true; break;
    case rt::FontStyle::Italic: m_italic = true; break;
    case rt::FontStyle::BoldItalic: m_boldItalic = true; break;
  }
}

void VLFont::setFontSource(FontSource s) {
  source() = std::move(s);
  list().reset();
}

void VLFont::resetList() { list().reset(); }

// The reference points into the shared list, so a reset leaves it dangling; copy the pointers that
// must outlive one.
const std::vector<VLFontPtr>& VLFont::getList() {
  auto& l = list();
  if (l) return *l;
  bool device = VLConfig::useDeviceFonts;
  std::vector<rt::FontInfo> fonts =
      source() ? source()(device) : rt::FontRegistry::instance().enumerateFonts(device);
  std::vector<VLFontPtr> entries;
  for (const auto& f : fonts) {
    rt::trace("font: ", f.fontName, " ", rt::toString(f.fontStyle), " ", rt::toString(f.fontType));
    if (!device && f.fontType != rt::FontType::EmbeddedCFF) continue;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const VLFontPtr& e) { return e->m_label == f.fontName; });
    // The entry keeps the type of its family's first record; later records add just their face.
    if (it != entries.end()) (*it)->setFace(f.fontStyle);
    else entries.push_back(std::make_shared<VLFont>(f));
  }
  // Must follow the merge, since a Bold record may come before its family's Regular one.
  entries.erase(std::remove_if(entries.begin(), entries.end(), [](const VLFontPtr& e) { return !e->m_regular; }),
                entries.end());
  std::sort(entries.begin(), entries.end(), [](const VLFontPtr& a, const VLFontPtr& b) { return a->m_label < b->m_label; });
  l = std::move(entries);
  return *l;
}

VLFontPtr VLFont::find(const std::string& name) {
  const auto& fonts = getList();
  if (name.empty()) return nullptr;
  for (auto& f : fonts)
    if (f->m_label == name) return f;
  // Aliases are followed one step: the mapped name must itself be a label.
  if (VLConfig::fontMap) {
    auto it = VLConfig::fontMap->find(name);
    if (it != VLConfig::fontMap->end() && !it->second.empty())
      for (auto& f : fonts)
        if (f->m_label == it->second) return f;
  }
  return nullptr;
}

}  // namespace vela
