#include "vela/engine/VLStyle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>

#include "rt/core/Trace.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFont.h"
#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLFormatUtil.h"
#include "vela/engine/format/VLLength.h"

namespace vela {

namespace {

bool isPunct(char c) { return c == '@' || c == '{' || c == '}' || c == ':' || c == ';' || c == ','; }

// One left-to-right pass: comments out, white space around @{}:;, and next to parentheses
// squeezed, remaining line breaks and tabs removed.
std::string normalise(std::string_view s) {
  // For example "color : red ;" becomes "color:red;", so parseString can cut at the bare
  // separators without trimming names or values.
  std::string out;
  out.reserve(s.size());
  const size_t n = s.size();
  size_t i = 0;
  // Characters that none of the rules below touch are copied a stretch at a time.
  auto plain = [](char ch) { return !(ch == '/' || ch == ')' || isPunct(ch) || VLFormatUtil::isWhiteSpace(ch)); };
  while (i < n) {
    char c = s[i];
    if (plain(c)) {
      size_t k = i + 1;
      while (k < n && plain(s[k])) ++k;
      out.append(s.data() + i, k - i);
      i = k;
      continue;
    }
    // A comment is dropped when it is closed and holds no backslash. Otherwise its slash is copied
    // as ordinary text and the scan goes on behind it.
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 3);
      if (end != std::string_view::npos && s.substr(i + 2, end - i - 2).find('\\') == std::string_view::npos) {
        i = end + 2;
        continue;
      }
    }
    if (VLFormatUtil::isWhiteSpace(c) || isPunct(c) || c == ')') {
      size_t k = i;
      while (k < n && VLFormatUtil::isWhiteSpace(s[k])) ++k;
      // k is the first character after the white space, or i itself when there is none, so this
      // branch serves both " :" and ":".
      if (k < n && isPunct(s[k])) {
        out += s[k];
        ++k;
        while (k < n && VLFormatUtil::isWhiteSpace(s[k])) ++k;
        i = k;
        continue;
      }
      // White space before the parenthesis goes, but one character after it stays, because it
      // separates two functions: "rotate(5deg ) scale(2)" becomes "rotate(5deg) scale(2)".
      if (k < n && s[k] == ')' && k + 1 < n && VLFormatUtil::isWhiteSpace(s[k + 1])) {
        out += ')';
        out += s[k + 1];
        k += 2;
        while (k < n && VLFormatUtil::isWhiteSpace(s[k])) ++k;
        i = k;
        continue;
      }
      // One white space character is kept before the opening parenthesis, as it may separate two
      // values; the run behind it is dropped.
      if (k > i && k < n && s[k] == '(') {
        out += s[k - 1];
        out += '(';
        ++k;
        while (k < n && VLFormatUtil::isWhiteSpace(s[k])) ++k;
        i = k;
        continue;
      }
    }
    if (c == '\n' || c == '\r' || c == '\t') { ++i; continue; }
    out += c;
    ++i;
  }
  return out;
}

// The names that parseString stores without their -webkit- prefix; other prefixed names are stored
// as written.
bool isWebkitForm(std::string_view rest) {
  static const char* names[] = {"animation-name", "animation-duration", "animation-timing-function",
                                "animation-delay", "animation-iteration-count", "animation-direction",
                                "animation-play-state", "perspective", "perspective-origin", "transform"};
  for (const char* n : names)
    if (rest == n) return true;
  return false;
}

struct WeightPosture { bool bold; bool italic; };

// True the first time a family is reported missing (one trace per family and run).
bool firstMiss(const std::string& family) {
  // The set is shared by all styles and lasts for the whole run; insert reports true only for a
  // family not yet in it.
  static std::set<std::string> seen;
  return seen.insert(family).second;
}

WeightPosture weightPosture(const std::optional<std::string_view>& w, const std::optional<std::string_view>& p,
                            const VLFont* font) {
  bool wantBold = w && *w == "bold", wantItalic = p && *p == "italic";
  // No usable font: its faces are unknown, so the request stands and the text layer picks
  // the face.
  if (!font) return {wantBold, wantItalic};
  bool hasBI = font->boldItalic(), hasB = font->bold(), hasI = font->italic();
  if (wantBold && wantItalic) {
    if (hasBI) return {true, true};
    if (hasB) return {true, false};
    if (hasI) return {false, true};
    return {true, false};
  }
  if (wantBold) return {hasB, false};
  if (wantItalic) return {false, hasI};
  return {false, false};
}

}  // namespace

const std::vector<std::string>& VLStyle::inheritable() {
  static const std::vector<std::string> names(kInheritable.begin(), kInheritable.end());
  return names;
}

bool VLStyle::Name::inheritable() const {
  // The inheritable names by their hash, in 64 slots (each at its hash's low bits, else the
  // next free one): a name is found or refused in one or two probes.
  struct Slots {
    std::array<std::uint64_t, 64> hash{};
    std::array<std::int8_t, 64> name{};  // the index in kInheritable; -1 for a free slot
  };
  static constexpr Slots slots = [] {
    Slots t;
    t.name.fill(-1);
    for (std::size_t i = 0; i < kInheritable.size(); ++i) {
      const std::uint64_t h = hashOf(kInheritable[i]);
      std::size_t at = h & 63;
      while (t.name[at] >= 0) at = (at + 1) & 63;
      t.hash[at] = h;
      t.name[at] = static_cast<std::int8_t>(i);
    }
    return t;
  }();
  for (std::size_t at = hash & 63; slots.name[at] >= 0; at = (at + 1) & 63)
    if (slots.hash[at] == hash && kInheritable[static_cast<std::size_t>(slots.name[at])] == text) return true;
  return false;
}

namespace {

// One own property in a packed table: its name and value, and where it lies (its header to
// the end of its value).
struct Packed {
  // Both views point into the scanned string and are invalid once it is changed.
  std::string_view name, value;
  std::size_t at, end;
};

// An entry's header: the low bits of its name's hash, the name's length, the value's length.
constexpr std::size_t kHeader = 3 * sizeof(std::uint32_t);

std::uint32_t readWord(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

void appendWord(std::string& out, std::uint32_t w) {
  char b[sizeof w];
  std::memcpy(b, &w, sizeof w);
  out.append(b, sizeof w);
}

Packed entryAt(const std::string& packed, std::size_t at) {
  const char* p = packed.data() + at;
  const std::uint32_t nameLen = readWord(p + 4), valueLen = readWord(p + 8);
  const std::size_t nameAt = at + kHeader, valueAt = nameAt + nameLen;
  return {std::string_view(packed.data() + nameAt, nameLen), std::string_view(packed.data() + valueAt, valueLen), at,
          valueAt + valueLen};
}

// f(property) for each own property in order, until f answers true; the property it stopped at.
template <class F>
std::optional<Packed> scanPacked(const std::string& packed, F f) {
  for (std::size_t at = 0; at + kHeader <= packed.size();) {
    const Packed p = entryAt(packed, at);
    if (f(p)) return p;
    at = p.end;
  }
  return std::nullopt;
}

// The entry of a name: headers whose hash differs are stepped over without reading the name.
std::optional<Packed> findPacked(const std::string& packed, std::string_view name, std::uint64_t hash) {
  const auto low = static_cast<std::uint32_t>(hash);
  const char* d = packed.data();
  for (std::size_t at = 0; at + kHeader <= packed.size();) {
    const std::uint32_t nameLen = readWord(d + at + 4), valueLen = readWord(d + at + 8);
    const std::size_t end = at + kHeader + nameLen + valueLen;
    if (readWord(d + at) == low && nameLen == name.size() &&
        std::memcmp(d + at + kHeader, name.data(), name.size()) == 0)
      return entryAt(packed, at);
    at = end;
  }
  return std::nullopt;
}

}  // namespace

// Goes through put(), so a name given twice keeps its first place and takes its last value.
VLStyle::VLStyle(Table table, VLStylePtr parent) : m_parent(std::move(parent)) {
  for (const auto& [k, v] : table) put(k, v);
}

// Searches for a property that is not inheritable and stops at the first one; an empty table
// therefore answers true.
bool VLStyle::ownsOnlyInheritable() const {
  return !scanPacked(m_packed, [](const Packed& p) { return !isInheritable(p.name); });
}

VLStyle::Table VLStyle::table() const {
  Table t;
  // Answering false keeps the scan going to the end of the table.
  scanPacked(m_packed, [&](const Packed& p) {
    t.emplace_back(std::string(p.name), std::string(p.value));
    return false;
  });
  return t;
}

std::optional<std::string_view> VLStyle::own(const Name& name) const {
  if (!(m_names & nameBit(name.hash))) return std::nullopt;
  if (auto p = findPacked(m_packed, name.text, name.hash)) return p->value;
  return std::nullopt;
}

void VLStyle::put(const Name& name, std::string_view value) {
  const std::uint64_t bit = nameBit(name.hash);
  if (!(m_names & bit)) {
    m_names |= bit;
  } else if (auto p = findPacked(m_packed, name.text, name.hash)) {
    const std::size_t at = p->at + kHeader + p->name.size();
    m_packed.replace(at, p->value.size(), value.data(), value.size());
    const auto len = static_cast<std::uint32_t>(value.size());
    std::memcpy(m_packed.data() + p->at + 8, &len, sizeof len);
    return;
  }
  appendWord(m_packed, static_cast<std::uint32_t>(name.hash));
  appendWord(m_packed, static_cast<std::uint32_t>(name.text.size()));
  appendWord(m_packed, static_cast<std::uint32_t>(value.size()));
  m_packed.append(name.text.data(), name.text.size());
  m_packed.append(value.data(), value.size());
}

void VLStyle::erase(const Name& name) {
  if (!(m_names & nameBit(name.hash))) return;
  if (auto p = findPacked(m_packed, name.text, name.hash)) m_packed.erase(p->at, p->end - p->at);
}

namespace {

// The tables of the style texts parsed lately on this thread, by their text: a style parsed
// again (its page opened again, the same style on many elements) is copied. When the texts
// kept reach kTextBytes, they are let go and kept anew.
struct ParsedTexts {
  static constexpr std::size_t kTextBytes = 1u << 20;
  struct Parsed {
    std::string text, packed;
    std::uint64_t names;
  };
  std::unordered_map<std::size_t, Parsed> byHash;  // one text a hash: a clash replaces
  std::size_t bytes = 0;
};

ParsedTexts& parsedTexts() {
  thread_local ParsedTexts t;
  return t;
}

}  // namespace

void VLStyle::forgetParsedTexts() {
  ParsedTexts& kept = parsedTexts();
  kept.byHash.clear();
  kept.bytes = 0;
}

VLStylePtr VLStyle::parseString(std::string_view text, VLStylePtr parent) {
  auto style = std::make_shared<VLStyle>(Table{}, std::move(parent));
  if (text.empty()) return style;
  ParsedTexts& kept = parsedTexts();
  const std::size_t hash = std::hash<std::string_view>()(text);
  if (auto it = kept.byHash.find(hash); it != kept.byHash.end() && it->second.text == text) {
    style->m_packed = it->second.packed;
    style->m_names = it->second.names;
    return style;
  }
  style->parseInto(text);
  const std::size_t bytes = text.size() + style->m_packed.size();
  if (bytes > ParsedTexts::kTextBytes / 16) return style;  // a rare long text (a picture in data) is not kept
  if (kept.bytes + bytes > ParsedTexts::kTextBytes) {
    kept.byHash.clear();
    kept.bytes = 0;
  }
  auto& slot = kept.byHash[hash];
  kept.bytes -= slot.text.size() + slot.packed.size();
  slot = {std::string(text), style->m_packed, style->m_names};
  kept.bytes += bytes;
  return style;
}

void VLStyle::parseInto(std::string_view text) {
  VLStyle* style = this;
  std::string norm = normalise(text);
  std::string_view s(norm);
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t semi = s.find(';', pos);
    std::string_view piece = s.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    pos = semi == std::string_view::npos ? s.size() + 1 : semi + 1;
    if (piece.empty()) continue;
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = piece.substr(0, colon);
    std::string_view value = piece.substr(colon + 1);
    if (name.size() > 8 && name.substr(0, 8) == "-webkit-" && isWebkitForm(name.substr(8))) {
      style->put(name.substr(8), value);
    } else if (name == "-ms-transform") {
      style->put("transform", value);
    } else if (name == "border" || name == "border-left" || name == "border-right" || name == "border-top" ||
               name == "border-bottom") {
      std::string_view tok[3];
      size_t count = 0, start = 0;
      for (;;) {
        size_t sp = value.find(' ', start);
        if (count < 3) tok[count] = value.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start);
        ++count;
        if (sp == std::string_view::npos) break;
        start = sp + 1;
      }
      if (count == 3) {
        std::string n(name);
        style->put(n + "-width", tok[0]);
        style->put(n + "-style", tok[1]);
        style->put(n + "-color", tok[2]);
      }
    } else {
      style->put(name, value);
    }
  }
  style->m_packed.shrink_to_fit();  // kept for the element's life: no room for growth
}

std::optional<std::string_view> VLStyle::findStyle(const Name& name) const {
  // Up the parents: an own value that is not "inherit" answers; an absent one goes on only
  // for an inheritable property (asked once).
  const std::uint64_t bit = nameBit(name.hash);
  int inheritable = -1;
  for (const VLStyle* s = this; s; s = s->m_parent.get()) {
    std::optional<std::string_view> v;
    if (s->m_names & bit)
      if (auto p = findPacked(s->m_packed, name.text, name.hash)) v = p->value;
    if (v && *v != "inherit") return v;
    if (!v) {
      if (inheritable < 0) inheritable = name.inheritable() ? 1 : 0;
      if (!inheritable) break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> VLStyle::getStyle(const Name& name) const {
  if (auto v = findStyle(name)) return std::string(*v);
  return std::nullopt;
}

void VLStyle::setStyle(std::string_view name, std::string_view value) {
  if (value.empty()) {
    erase(name);
  } else {
    put(name, value);
  }
  // A cached format was built from the old values and must be dropped for the next getFormat() to
  // see the change.
  dropFormat();
}

// An own value that is empty, which parseString() can store, is left in place.
void VLStyle::remove(std::string_view name) {
  const std::optional<std::string_view> v = own(name);
  if (v && !v->empty()) erase(name);
  dropFormat();
}

// The parent link is kept. The mask can be cleared here because no property is left that could
// need a bit.
void VLStyle::unload() {
  m_packed.clear();
  m_names = 0;
  dropFormat();
}

// The copy has its own table but shares the parent. The cached formats are not passed on, so the
// two styles never hand out the same format object.
VLStylePtr VLStyle::clone() const {
  auto s = std::make_shared<VLStyle>(Table{}, m_parent);
  s->m_packed = m_packed;
  s->m_names = m_names;
  return s;
}

void VLStyle::copy(const VLStyle& other) {
  // Without this test, unload() would empty the source before it is read.
  if (&other == this) return;
  unload();
  m_packed = other.m_packed;
  m_names = other.m_names;
  m_parent = other.m_parent;
}

// Writes own properties only, in a form parseString() reads back, such as
// "color:red;font-size:12;".
std::string VLStyle::toString() const {
  std::string s;
  scanPacked(m_packed, [&](const Packed& p) {
    s += p.name;
    s += ':';
    s += p.value;
    s += ';';
    return false;
  });
  return s;
}

std::shared_ptr<RichTextFormat> VLStyle::getFormat(bool withMargins) {
  std::shared_ptr<RichTextFormat>& cache = withMargins ? m_formatMargins : m_format;
  if (cache) return cache;
  auto f = std::make_shared<RichTextFormat>();
  // The values are read as views, each used before the style changes (the font family below).
  static constexpr Name kTextBg(ST_textBackgrounColor), kWritingMode(ST_writingMode), kColor(ST_color),
      kDirection(ST_direction), kFontSize(ST_fontSize), kOpacity(ST_opacity), kFontFamily(ST_fontFamily),
      kFontWeight(ST_fontWeight), kFontStyle(ST_fontStyle), kLineHeight(ST_lineHeight),
      kTextDecoration(ST_textDecoration), kTextAlign(ST_textAlign), kTextIndent(ST_textIndent),
      kVerticalAlign(ST_verticalAlign), kBaselineShift(ST_baselineShift), kMarginLeft(ST_marginLeft),
      kMarginRight(ST_marginRight), kMarginTop(ST_marginTop), kMarginBottom(ST_marginBottom);
  // The name bits of the whole chain: a name none of its styles has is answered at once.
  std::uint64_t chain = 0;
  for (const VLStyle* s = this; s; s = s->m_parent.get()) chain |= s->m_names;
  auto find = [this, &chain](const Name& n) -> std::optional<std::string_view> {
    if (!(chain & nameBit(n.hash))) return std::nullopt;
    return findStyle(n);
  };
  auto text = [&find](const Name& n) { return find(n).value_or(std::string_view()); };

  if (auto c = VLColor::parse(text(kTextBg)); c && c->alpha != 0) f->backgroundColor = c->color & 0xFFFFFF;
  auto wm = find(kWritingMode);
  f->blockProgression = (wm && (*wm == "tb-rl" || *wm == "rl")) ? "rl" : "tb";
  if (auto c = VLColor::parse(text(kColor))) f->color = c->color & 0xFFFFFF;
  auto dir = find(kDirection);
  if (dir && (*dir == "ltr" || *dir == "rtl")) f->direction = std::string(*dir);
  if (auto l = VLLength::parse(text(kFontSize))) f->fontSize = l->length;
  if (auto l = VLLength::parse(text(kOpacity))) f->textAlpha = l->length;

  // Font family: the style's, else the default format's. When neither is a usable font the
  // default's name (else the style's) stays as written: the text layer then draws the text
  // in its default faces, with each character in a face that has it.
  const std::string styleFamily(text(kFontFamily));
  std::string wanted = styleFamily;
  VLFontPtr font = VLFont::find(wanted);
  if (!font) {
    wanted = VLConfig::defaultFormat()->fontFamily.value_or("");
    font = VLFont::find(wanted);
    if (!styleFamily.empty() && styleFamily != wanted && firstMiss(styleFamily))
      rt::trace("VLStyle: no usable font \"", styleFamily, "\"; using the default \"", wanted, "\"");
  }
  if (font) {
    if (wanted != font->label()) {  // found through the alias table
      put(kFontFamily, font->label());
      chain |= nameBit(kFontFamily.hash);
    }
    if (font->isEmbeddedForLayout()) {
      f->fontLookup = "embeddedCFF";
      f->renderingMode = "cff";
    }
    f->fontFamily = font->label();
  } else if (!wanted.empty() || !styleFamily.empty()) {
    f->fontFamily = wanted.empty() ? styleFamily : wanted;
  }
  WeightPosture wp = weightPosture(find(kFontWeight), find(kFontStyle), font.get());
  f->fontWeight = wp.bold ? "bold" : "normal";
  f->fontStyle = wp.italic ? "italic" : "normal";

  auto lh = find(kLineHeight);
  if (lh && VLLength::parse(*lh)) f->lineHeight = std::string(*lh);
  auto deco = find(kTextDecoration);
  if (deco) {
    if (*deco == "underline") f->textDecoration = "underline";
    else if (*deco == "line-through") f->lineThrough = true;
    else if (*deco == "none") { f->textDecoration = "none"; f->lineThrough = false; }
  }
  auto align = find(kTextAlign);
  if (align && *align == "justify") {
    f->textAlign = "justify";
    f->textJustify = "interWord";
    f->wordSpacing = "100%, 80%, 170%";
  } else {
    f->textJustify.reset();
    f->wordSpacing.reset();
    if (align && (*align == "left" || *align == "right" || *align == "center")) f->textAlign = std::string(*align);
    else f->textAlign = (f->direction && *f->direction == "rtl") ? "right" : "left";
  }
  auto indent = find(kTextIndent);
  if (indent && VLLength::parse(*indent)) f->textIndent = std::string(*indent);
  auto va = find(kVerticalAlign);
  f->verticalAlign = (va && (*va == "justify" || *va == "middle" || *va == "bottom")) ? std::string(*va) : "top";
  auto bs = find(kBaselineShift);
  if (bs && (*bs == "subscript" || *bs == "superscript")) f->baselineShift = std::string(*bs);
  if (withMargins) {
    auto margin = [&](const Name& name) {
      auto l = VLLength::parse(text(name));
      return l ? l->length : 0.0;
    };
    f->marginLeft = margin(kMarginLeft);
    f->marginRight = margin(kMarginRight);
    f->marginTop = margin(kMarginTop);
    f->marginBottom = margin(kMarginBottom);
  }
  cache = f;
  return f;
}

TextFieldFormat VLStyle::getTextFormat() const {
  TextFieldFormat t;
  std::string family = getStyle(ST_fontFamily).value_or("");
  VLFontPtr font = VLFont::find(family);
  if (font) {
    t.font = family;
  } else {
    std::string def = VLConfig::defaultFormat()->fontFamily.value_or("");
    font = VLFont::find(def);
    t.font = font ? font->label() : def;
  }
  // The values are read as views (the style does not change here).
  auto text = [this](const char* name) { return findStyle(name).value_or(std::string_view()); };
  auto align = findStyle(ST_textAlign);
  t.align = (align && (*align == "left" || *align == "right" || *align == "center" || *align == "justify"))
                ? std::string(*align)
                : "left";
  WeightPosture wp = weightPosture(findStyle(ST_fontWeight), findStyle(ST_fontStyle), font.get());
  if (wp.bold) t.bold = true;
  if (wp.italic) t.italic = true;
  if (auto c = VLColor::parse(text(ST_color))) t.color = c->color & 0xFFFFFF;
  auto indent = findStyle(ST_textIndent);
  if (indent && VLLength::parse(*indent)) t.indent = std::string(*indent);
  double base = 12;
  if (auto l = VLLength::parse(text(ST_fontSize))) { t.size = l->length; base = l->length; }
  if (auto l = VLLength::parse(text(ST_lineHeight))) {
    if (l->isPercent) t.leading = base * l->length / 100 - base;
    else if (!l->isAuto) t.leading = l->length;
  }
  auto deco = findStyle(ST_textDecoration);
  t.underline = deco && *deco == "underline";
  return t;
}

// Colours, text properties and the font size are left out when g holds the same value. Opacity,
// margins and baseline shift are written without looking at g.
VLStylePtr VLStyle::formatToStyle(const RichTextFormat& f, const RichTextFormat* g, bool takeOpacity) {
  auto s = std::make_shared<VLStyle>();
  auto colorProp = [&](const char* name, const std::optional<std::uint32_t>& v, const std::optional<std::uint32_t>* gv) {
    if (!v) return;
    // This compares optionals, so a colour that g leaves unset counts as different and is written.
    if (gv && *gv == v) return;
    s->put(name, "#" + VLFormatUtil::color2hex(*v));
  };
  colorProp(ST_textBackgrounColor, f.backgroundColor, g ? &g->backgroundColor : nullptr);
  colorProp(ST_color, f.color, g ? &g->color : nullptr);
  auto textProp = [&](const char* name, const std::optional<std::string>& v, const std::optional<std::string>* gv) {
    if (!v || v->empty()) return;  // the empty text counts as not set
    if (gv && *gv == v) return;
    s->put(name, *v);
  };
  textProp(ST_direction, f.direction, g ? &g->direction : nullptr);
  textProp(ST_fontFamily, f.fontFamily, g ? &g->fontFamily : nullptr);
  // A size of 0 counts as not set, like the empty text above.
  if (f.fontSize && *f.fontSize != 0 && !(g && g->fontSize == f.fontSize))
    s->put(ST_fontSize, StrUtil::numberToString(*f.fontSize));
  textProp(ST_fontStyle, f.fontStyle, g ? &g->fontStyle : nullptr);
  textProp(ST_fontWeight, f.fontWeight, g ? &g->fontWeight : nullptr);
  textProp(ST_lineHeight, f.lineHeight, g ? &g->lineHeight : nullptr);
  textProp(ST_textDecoration, f.textDecoration, g ? &g->textDecoration : nullptr);
  textProp(ST_textAlign, f.textAlign, g ? &g->textAlign : nullptr);
  textProp(ST_textIndent, f.textIndent, g ? &g->textIndent : nullptr);
  // An opacity of 0 is written, unlike a size or margin of 0, because it makes the text invisible
  // and so differs from no value.
  if (takeOpacity && f.textAlpha) s->put(ST_opacity, StrUtil::numberToString(*f.textAlpha));
  auto margin = [&](const char* name, const std::optional<double>& v) {
    if (v && *v != 0) s->put(name, StrUtil::numberToString(*v));
  };
  margin(ST_marginLeft, f.marginLeft);
  margin(ST_marginRight, f.marginRight);
  margin(ST_marginTop, f.marginTop);
  margin(ST_marginBottom, f.marginBottom);
  if (f.baselineShift && (*f.baselineShift == "subscript" || *f.baselineShift == "superscript"))
    s->put(ST_baselineShift, *f.baselineShift);
  return s;
}

}  // namespace vela
