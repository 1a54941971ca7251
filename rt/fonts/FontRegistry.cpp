/*
 * Keeps the lists of registered, default and fallback font files and turns them into the
 * fontconfig configuration that Pango's font map draws from. There are two configurations: the
 * device's, loaded once and used for matching, listing and cache lookups, and the layout's, built
 * from the lists. A change to the fonts goes through changed(), which marks the layout's
 * configuration stale and raises the generation. The rebuild waits until fontMap() or
 * resolveFamily() next asks for config(). The state has no locks, so calls must stay on one
 * thread.
 */
#include "rt/fonts/FontRegistry.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <sys/stat.h>

#include "rt/core/Trace.h"
#include "rt/fonts/FontFileFaces.h"

namespace rt {

const char* toString(FontStyle s) {
  switch (s) {
    case FontStyle::Regular: return "regular";
    case FontStyle::Bold: return "bold";
    case FontStyle::Italic: return "italic";
    case FontStyle::BoldItalic: return "boldItalic";
  }
  // Reached only by a value outside the enumerators.
  return "regular";
}

const char* toString(FontType t) {
  switch (t) {
    case FontType::Embedded: return "embedded";
    case FontType::EmbeddedCFF: return "embeddedCFF";
    case FontType::Device: return "device";
  }
  return "device";
}

namespace {

// Family name of a face: the English name when the face lists one, else its first name.
std::string familyOf(FcPattern* p) {
  // Names and languages are parallel lists paired by index: with names A, B and languages "ko",
  // "en" the result is B. The language must be exactly "en". The strings belong to the pattern, so
  // they are returned as copies.
  FcChar8* fam = nullptr;
  FcChar8* lang = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
    if (FcPatternGetString(p, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(lang)) == "en")
      return reinterpret_cast<char*>(fam);
  }
  if (FcPatternGetString(p, FC_FAMILY, 0, &fam) == FcResultMatch) return reinterpret_cast<char*>(fam);
  return {};
}

// Bold from the weight (Black and Heavy count as bold), italic from any slant.
FontStyle styleOf(FcPattern* p) {
  // These values remain when the face does not state a weight or slant. Demibold (180) lies below
  // the bold limit (200) and so counts as regular.
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(p, FC_SLANT, 0, &slant);
  bool bold = weight >= FC_WEIGHT_BOLD;
  bool italic = slant != FC_SLANT_ROMAN;
  if (bold && italic) return FontStyle::BoldItalic;
  if (bold) return FontStyle::Bold;
  if (italic) return FontStyle::Italic;
  return FontStyle::Regular;
}

// True when the pattern carries fontconfig's variable property set to true; a pattern without the
// property gives false. Both face listings leave such patterns out.
bool isNamedInstance(FcPattern* p) {
  FcBool variable = FcFalse;
  return FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable;
}

// stat follows links, so a link to a font file passes, while a folder or an empty path does not.
bool isFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Covers what matters in element text, so that a file named "a&b.ttf" does not break the rules
// built in rebuildConfig. Quotes are left alone, so the result does not suit attribute values.
std::string xmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

FontRegistry& FontRegistry::instance() {
  static FontRegistry registry;
  return registry;
}

// Looking up the defaults loads the device's configuration straight away. Regular and bold may
// live in the same file, such as a collection, which is then kept once.
FontRegistry::FontRegistry() {
  for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
    std::string file = deviceFontFile("sans-serif", weight);
    if (!file.empty() && std::find(m_defaults.begin(), m_defaults.end(), file) == m_defaults.end())
      m_defaults.push_back(file);
  }
  std::string emoji = deviceColorEmojiFont();
  if (!emoji.empty()) addFallbackFont(emoji);
}

// Const callers can trigger the load because the member is mutable. A failed load leaves it null,
// so the next call tries again and callers must handle null.
FcConfig* FontRegistry::deviceConfig() const {
  if (!m_deviceConfig) {
    m_deviceConfig = FcInitLoadConfigAndFonts();
    // The device's configuration is also the process's default one: Pango's font map loads the
    // default on a thread of its own, and would otherwise read every configuration file and
    // font cache a second time.
    if (m_deviceConfig) FcConfigSetCurrent(m_deviceConfig);
  }
  return m_deviceConfig;
}

std::string FontRegistry::deviceColorEmojiFont() const { return deviceFontFile("emoji", -1, true); }

// Asks fontconfig for its best match, which may be a face of quite another name: matching picks
// the nearest face rather than requiring an equal one.
std::string FontRegistry::deviceFontFile(const char* name, int weight, bool colourOnly) const {
  FcConfig* device = deviceConfig();
  if (!device) return {};
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  if (weight >= 0) FcPatternAddInteger(p, FC_WEIGHT, weight);
  if (colourOnly) FcPatternAddBool(p, FC_COLOR, FcTrue);
  // FcFontMatch expects both substitutions to have been applied: first the configuration's
  // aliases, which turn "sans-serif" into real families, then defaults for the properties still
  // unset.
  FcConfigSubstitute(device, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(device, p, &result);
  std::string path;
  FcBool color = FcFalse;
  FcChar8* file = nullptr;
  // A face without colour glyphs is no emoji face, whatever its name matched.
  const bool colourOk =
      !colourOnly || (match && FcPatternGetBool(match, FC_COLOR, 0, &color) == FcResultMatch && color);
  if (match && colourOk && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    path = reinterpret_cast<const char*>(file);
  // The file name points into the match, so the pattern may go only now that path holds a copy.
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(p);
  return path;
}

// A path already listed succeeds without looking at the disk again. A refused file leaves the
// lists and the generation untouched, so no rebuild follows.
bool FontRegistry::addFallbackFont(const std::string& path) {
  if (std::find(m_fallbacks.begin(), m_fallbacks.end(), path) != m_fallbacks.end()) return true;
  if (!isFile(path)) return false;
  FontFileFaces faces(path, deviceConfig());
  if (faces.faces().nfont == 0) {
    trace("FontRegistry: no usable face in the fallback ", path);
    return false;
  }
  m_fallbacks.push_back(path);
  trace("FontRegistry: fallback face from ", path);
  changed();
  return true;
}

// The font map goes before the configuration it was given. Each pointer may still be null, since
// all three are made on demand.
FontRegistry::~FontRegistry() {
  if (m_fontMap) g_object_unref(m_fontMap);
  if (m_config) FcConfigDestroy(m_config);
  if (m_deviceConfig) FcConfigDestroy(m_deviceConfig);
}

// Nothing is rebuilt here, so ten registrations in a row cost one rebuild at the next use. The new
// generation also makes resolveFamily forget its cached answers.
void FontRegistry::changed() {
  m_configStale = true;
  ++m_generation;
}

FcConfig* FontRegistry::config() {
  if (m_configStale || !m_config) rebuildConfig();
  return m_config;
}

// Makes a new configuration from the three lists and hands it to the font map. Files with a valid
// cache entry are added through their folder, the others one by one.
void FontRegistry::rebuildConfig() {
  m_configStale = false;
  // The system's configuration files give the usual aliases and rules; its font
  // directories are scanned only when device fonts are allowed.
  FcConfig* config = FcInitLoadConfig();
  // Without usable system files the layout still works from an empty configuration plus the
  // application's files.
  if (!config) config = FcConfigCreate();
  // Must come before the rules below are loaded: they reject all files but the listed ones and
  // would filter out the device's fonts too.
  if (m_useDeviceFonts) FcConfigBuildFonts(config);
  // The layout's files in order (registered, default, fallback), each once.
  std::vector<std::string> files;
  auto add = [&](const std::string& file) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  };
  for (auto& f : m_files) add(f.first);
  for (auto& f : m_defaults) add(f);
  for (auto& f : m_fallbacks) add(f);
  // Files that fontconfig's cache describes come from it: their folders are added with a
  // rule that lets in only these files. The others are read.
  std::vector<std::string> folders, read;
  std::string accept;
  for (auto& file : files) {
    // Glob characters in a name would let in more than the file.
    const bool plainName = file.find_first_of("*?[\\") == std::string::npos;
    if (plainName && FontFileFaces::isCached(file, deviceConfig())) {
      // Two cached files in one folder add that folder once but give two accept entries.
      std::string folder = file.substr(0, file.rfind('/'));
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
      accept += "<glob>" + xmlEscaped(file) + "</glob>";
    } else {
      read.push_back(file);
    }
  }
  if (!folders.empty()) {
    // Acceptance wins over rejection in fontconfig. If /a/x.ttf is cached and /a/z.ttf is merely
    // its neighbour, adding /a brings in x.ttf and leaves z.ttf out.
    const std::string rules = "<fontconfig><selectfont><rejectfont><glob>*</glob></rejectfont><acceptfont>" +
                              accept + "</acceptfont></selectfont></fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcFalse)) {
      folders.clear();  // the rule was refused: every file is read
      read = files;
    }
  }
  for (auto& folder : folders)
    if (!FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str())))
      trace("FontRegistry: fontconfig refused the folder ", folder);
  for (auto& file : read)
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())))
      trace("FontRegistry: fontconfig refused ", file);
  if (m_config) FcConfigDestroy(m_config);
  m_config = config;
  // The map is created once and kept, so a pointer from fontMap() stays valid across rebuilds;
  // only its configuration is replaced.
  if (!m_fontMap) m_fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (m_fontMap && PANGO_IS_FC_FONT_MAP(m_fontMap)) {
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m_fontMap), m_config);
    // Makes Pango drop fonts and matches it cached under the old configuration.
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(m_fontMap));
  }
}

// The path is compared as text and the first registration wins: asking again with another type
// returns true but keeps the old type.
bool FontRegistry::registerFont(const std::string& path, FontType type) {
  for (auto& f : m_files)
    if (f.first == path) return true;
  if (!isFile(path)) {
    trace("FontRegistry: no font file ", path);
    return false;
  }
  FontFileFaces found(path, deviceConfig());
  std::vector<FontInfo> faces;
  for (int i = 0; i < found.faces().nfont; ++i) {
    FcPattern* p = found.faces().fonts[i];
    if (isNamedInstance(p)) continue;
    std::string family = familyOf(p);
    // A face without a family name could not be asked for, so it is left out.
    if (family.empty()) continue;
    faces.push_back(FontInfo{family, styleOf(p), type, path});
  }
  if (faces.empty()) {
    trace("FontRegistry: no usable face in ", path);
    return false;
  }
  // Nothing is stored until at least one usable face is known, so a refused file leaves no trace
  // in the lists.
  m_files.emplace_back(path, type);
  // Must run before the loop below, which moves the names out of faces.
  trace("FontRegistry: ", faces.size(), " face(s) of ", faces.front().fontName, " from ", path, " (",
        toString(type), found.cached() ? ", cached" : "", ")");
  for (auto& f : faces) m_registered.push_back(std::move(f));
  changed();
  return true;
}

// Device faces are collected apart, so that sorting them leaves the registered ones in
// registration order. Without a device configuration the registered faces alone are returned.
std::vector<FontInfo> FontRegistry::enumerateFonts(bool enumerateDeviceFonts) const {
  std::vector<FontInfo> out = m_registered;
  if (!enumerateDeviceFonts) return out;
  FcConfig* config = deviceConfig();
  if (!config) return out;
  std::vector<FontInfo> device;
  // The set belongs to the configuration and must not be destroyed here.
  FcFontSet* set = FcConfigGetFonts(config, FcSetSystem);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    if (isNamedInstance(p)) continue;
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
    std::string path = reinterpret_cast<char*>(file);
    bool registered = std::any_of(m_files.begin(), m_files.end(), [&](auto& f) { return f.first == path; });
    if (registered) continue;
    std::string family = familyOf(p);
    if (family.empty()) continue;
    device.push_back(FontInfo{family, styleOf(p), FontType::Device, path});
  }
  // Equal names are ordered by style in enumerator order (regular, bold, italic, bold italic),
  // then by file, which makes the order repeatable.
  std::sort(device.begin(), device.end(), [](const FontInfo& a, const FontInfo& b) {
    if (a.fontName != b.fontName) return a.fontName < b.fontName;
    if (a.fontStyle != b.fontStyle) return a.fontStyle < b.fontStyle;
    return a.file < b.file;
  });
  out.insert(out.end(), device.begin(), device.end());
  return out;
}

// Compares names exactly, including case, unlike resolveFamily. With device fonts on, a miss among
// the registered faces lists and sorts all the device's faces, so it is costly to call often.
bool FontRegistry::hasFamily(const std::string& family) const {
  for (auto& f : m_registered)
    if (f.fontName == family) return true;
  if (!m_useDeviceFonts) return false;
  for (auto& f : enumerateFonts(true))
    if (f.fontName == family) return true;
  return false;
}

std::string FontRegistry::resolveFamily(const std::string& family) {
  static const char* const generic[] = {"sans-serif", "sans", "serif", "monospace", "mono"};
  if (family.empty()) return "sans-serif";
  // Generic names skip the lookup and come back as the caller spelled them, since the
  // configuration's aliases resolve them.
  for (const char* g : generic)
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(g), reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
      return family;
  // Answers hold for one generation only. The generation starts at 1 and this copy at 0, so the
  // first lookup always syncs them.
  if (m_hasFaceGeneration != m_generation) {
    m_hasFace.clear();
    m_hasFaceGeneration = m_generation;
  }
  auto it = m_hasFace.find(family);
  if (it == m_hasFace.end()) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Lists faces instead of matching, because a match would return some nearest face even for a
    // missing family. config() may rebuild here if fonts have changed.
    FcFontSet* set = FcFontList(config(), p, os);
    bool found = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    it = m_hasFace.emplace(family, found).first;
  }
  if (it->second) return family;
  // This set is not cleared with the generation, so a family is traced once in the registry's life
  // even if fonts change in between.
  if (m_warned.insert(family).second)
    trace("fonts: no face of the family \"", family, "\"; its text is drawn in the default faces");
  return "sans-serif";
}

// Setting the same value again returns early, which spares a rebuild and keeps the cached family
// answers.
void FontRegistry::setUseDeviceFonts(bool on) {
  if (on == m_useDeviceFonts) return;
  m_useDeviceFonts = on;
  changed();
}

// config() is called for its side effect of creating or refreshing the map. The registry keeps
// ownership, and the result is null if Pango could not make a FreeType map.
PangoFontMap* FontRegistry::fontMap() {
  config();
  return m_fontMap;
}

}  // namespace rt
