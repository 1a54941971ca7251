/*
 * Checks a C++ source tree against a manifest of modules, folders, dependencies and layer order,
 * and returns the differences as findings. Manifest::parse reads the text; check() hands the
 * result to a Checker, whose constructor indexes names and folders and whose run() goes through
 * the manifest, the includes, unclaimed folders, the written maps and, when symbol lists are
 * given, the links. The passes share those indexes and a memo of reachable modules, and append to
 * one list that is sorted at the end. moduleMap() and replaceMap() build and splice the table that
 * the map pass compares.
 */
#include "tools/LayerCheck.h"

#include "rt/core/Strings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;

namespace parlo::layers {

namespace {

// Empty or blank text gives an empty list, which is how a manifest field without entries is read.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The " | "-separated fields after the line's keyword.
std::vector<std::string> fields(const std::string& rest) {
  std::vector<std::string> out;
  for (std::string_view field : rt::splitView(rest, '|')) out.push_back(rt::trim(field));
  return out;
}

// A path without a slash is its own top folder: find() returns npos and substr() then takes the
// whole text.
std::string topFolder(const std::string& path) { return path.substr(0, path.find('/')); }

// The extension must match exactly, letter case included. Files of other kinds are not scanned and
// do not make their folder need a module.
bool isSource(const fs::path& p) {
  static const std::set<std::string> kinds = {".h", ".hpp", ".cpp", ".cc", ".inl"};
  return kinds.count(p.extension().string()) > 0;
}

// An .inl file is a source but not a header, so a library included only there does not count as
// used by a header.
bool isHeader(const fs::path& p) { return p.extension() == ".h" || p.extension() == ".hpp"; }

// The path of an #include line and whether it is in quotes; false for any other line.
bool parseInclude(const std::string& line, std::string& path, bool& quoted) {
  // Blanks are allowed before and after the #, so "#  include <a/b.h>" gives a/b.h. A delimiter
  // has to follow the word include, which passes over include_next and includes of a macro. path
  // is written only on success.
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return false;
  quoted = line[i] == '"';
  const auto end = line.find(quoted ? '"' : '>', i + 1);
  if (end == std::string::npos) return false;
  path = line.substr(i + 1, end - i - 1);
  return true;
}

// The cast is needed because isalnum() is undefined for negative values, which bytes above 127
// become where char is signed.
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether text defines the class or struct cls (a forward declaration does not count).
bool declaresClass(const std::string& text, const std::string& cls) {
  for (const char* key : {"class ", "struct "}) {
    const std::string k = key;
    for (auto at = text.find(k); at != std::string::npos; at = text.find(k, at + 1)) {
      // Skips a longer word that merely ends in the keyword, such as "subclass ".
      if (at > 0 && isIdentifierChar(text[at - 1])) continue;
      auto p = text.find_first_not_of(" \t\n", at + k.size());
      if (p == std::string::npos || text.compare(p, cls.size(), cls) != 0) continue;
      p += cls.size();
      // The name matched only as a prefix: looking for Foo must not accept FooBar.
      if (p < text.size() && isIdentifierChar(text[p])) continue;
      // Whichever comes first after the name decides: "class Foo;" meets the semicolon and is
      // passed over, "class Foo : public Bar {" meets the brace and counts.
      const auto end = text.find_first_of(";{", p);
      if (end != std::string::npos && text[end] == '{') return true;
    }
  }
  return false;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Holds the state of one check. It refers to the manifest and the symbol lists without copying
// them, so both must outlive it; modules are known throughout by their index in m_.modules.
class Checker {
public:
  Checker(const Manifest& m, fs::path root, const Libraries* libraries = nullptr)
      : m_(m), root_(std::move(root)), libraries_(libraries) {
    for (std::size_t i = 0; i < m_.modules.size(); ++i) {
      byName_[m_.modules[i].name] = i;
      // What is on disk decides the index: an entry that names files goes to byStem_, a folder
      // goes to byDir_, and so does an entry that does not exist. If two modules list the same
      // entry, the later one owns it.
      for (const auto& d : m_.modules[i].dirs) (isFileClaim(d) ? byStem_ : byDir_)[d] = i;
      if (!m_.modules[i].dirs.empty()) tops_.insert(topFolder(m_.modules[i].dirs.front()));
    }
    // Top folders named only in the order count too, so sources there are found even when no
    // module lists them.
    for (const auto& t : m_.order) tops_.insert(t);
    for (const auto& l : m_.libraries) libs_.insert(l.name);
  }

  std::vector<Finding> run() {
    checkManifest();
    for (std::size_t i = 0; i < m_.modules.size(); ++i) checkModule(i);
    checkUnclaimedFolders();
    checkMaps();
    if (libraries_) checkLinks();
    // Directory iteration has no fixed order, so sorting keeps the output stable. Findings without
    // a file have an empty name and come first.
    std::sort(out_.begin(), out_.end(), [](const Finding& a, const Finding& b) {
      return std::tie(a.file, a.line, a.message) < std::tie(b.file, b.line, b.message);
    });
    return out_;
  }

private:
  const Manifest& m_;
  fs::path root_;
  const Libraries* libraries_;
  // byStem_: single classes a module claims out of another module's folder ("folder/Name":
  // Name.h and Name.cpp), so that a folder can hold classes of two layers.
  std::map<std::string, std::size_t> byName_, byDir_, byStem_;
  // tops_ tells a project include from a foreign one; libs_ holds the library names a module may
  // declare.
  std::set<std::string> tops_, libs_;
  // Memo of reach(), filled on demand. It relies on the modules' dependencies not changing during
  // the run.
  std::map<std::size_t, std::set<std::size_t>> reach_;
  std::vector<Finding> out_;

  // A manifest entry that names files rather than a folder.
  bool isFileClaim(const std::string& d) const {
    // A folder wins over files of the same name: with both a/b and a/b.h present, the entry a/b
    // means the folder.
    return !fs::is_directory(root_ / d) &&
           (fs::exists(root_ / (d + ".h")) || fs::exists(root_ / (d + ".cpp")));
  }

  static std::string stemOf(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
  }

  void report(std::string file, int line, std::string message) {
    out_.push_back({std::move(file), line, std::move(message)});
  }

  // The index of the module's top folder in the order; -1 outside it.
  int rank(const Module& mod) const {
    // A larger number is a higher layer. With the order "x y z", a module whose first folder is
    // y/k has rank 1.
    if (mod.dirs.empty()) return -1;
    const auto it = std::find(m_.order.begin(), m_.order.end(), topFolder(mod.dirs.front()));
    return it == m_.order.end() ? -1 : static_cast<int>(it - m_.order.begin());
  }

  // The modules i reaches through its DEPS, itself excluded.
  const std::set<std::size_t>& reach(std::size_t i) {
    // References handed out stay valid while further entries are added, because std::map does not
    // move its elements.
    auto [it, fresh] = reach_.try_emplace(i);
    if (!fresh) return it->second;
    std::set<std::size_t> seen;
    std::function<void(std::size_t)> walk = [&](std::size_t k) {
      for (const auto& d : m_.modules[k].deps) {
        auto n = byName_.find(d);
        // Names of unknown modules are skipped here and reported by checkManifest(). Going on only
        // from newly inserted modules is what ends the walk when the dependencies form a cycle.
        if (n != byName_.end() && seen.insert(n->second).second) walk(n->second);
      }
    };
    walk(i);
    // In a cycle the walk comes back to its start; callers rely on the module not being in its own
    // set.
    seen.erase(i);
    return reach_[i] = std::move(seen);
  }

  void checkManifest() {
    for (std::size_t i = 0; i < m_.modules.size(); ++i) {
      const Module& mod = m_.modules[i];
      if (mod.dirs.empty()) report("", 0, "module " + mod.name + " lists no folder");
      for (const auto& d : mod.dirs) {
        if (topFolder(d) != topFolder(mod.dirs.front()))
          report("", 0, "module " + mod.name + " spans the top folders " + topFolder(mod.dirs.front()) + " and " +
                            topFolder(d));
        if (!fs::is_directory(root_ / d) && !isFileClaim(d))
          report("", 0, "module " + mod.name + " lists " + d + ", which does not exist");
      }
      for (const auto& l : mod.libs)
        if (!libs_.count(l)) report("", 0, "module " + mod.name + " names the unknown library " + l);
      for (const auto& l : mod.publicLibs)
        if (!libs_.count(l)) report("", 0, "module " + mod.name + " names the unknown library " + l);
      for (const auto& d : mod.deps) {
        auto n = byName_.find(d);
        if (n == byName_.end()) {
          report("", 0, "module " + mod.name + " depends on the unknown module " + d);
          continue;
        }
        const int r = rank(mod), rd = rank(m_.modules[n->second]);
        // A module may depend on its own layer or a lower one. A dependency outside the order
        // counts as above; a module that is itself outside the order is not tested.
        if (r >= 0 && (rd < 0 || rd > r))
          report("", 0, "module " + mod.name + " (" + m_.order[r] + ") depends on " + d + ", which is above its layer");
        // The self dependency needs its own test, since reach() leaves the module itself out.
        if (n->second == i || reach(n->second).count(i))
          report("", 0, "module " + mod.name + " depends on " + d + ", which depends on it (a cycle)");
      }
    }
  }

  const Library* libraryOf(const std::string& include) const {
    // Header entries are matched as prefixes, so an entry "foo/" covers foo/bar.h. When several
    // libraries match, the first in the manifest wins.
    for (const auto& l : m_.libraries)
      for (const auto& h : l.headers)
        if (include.compare(0, h.size(), h) == 0) return &l;
    return nullptr;
  }

  void checkModule(std::size_t i) {
    const Module& mod = m_.modules[i];
    // Gathered while the files are read and compared with the declarations afterwards, which finds
    // entries that are declared but not used.
    std::set<std::string> usedLibs, headerLibs, usedDeps;
    std::vector<std::pair<fs::path, std::string>> files;  // (path, relative path)
    for (const auto& d : mod.dirs) {
      if (isFileClaim(d)) {
        for (const char* ext : {".h", ".cpp"})
          if (fs::exists(root_ / (d + ext))) files.emplace_back(root_ / (d + ext), d + ext);
        continue;
      }
      if (!fs::is_directory(root_ / d)) continue;
      // Does not descend: a subfolder has to be listed by a module of its own or by this one.
      // Files claimed by name are left out here, or they would be checked for two modules.
      for (const auto& e : fs::directory_iterator(root_ / d)) {
        const std::string rel = d + "/" + e.path().filename().string();
        if (e.is_regular_file() && isSource(e.path()) && !byStem_.count(stemOf(rel))) files.emplace_back(e.path(), rel);
      }
    }
    std::sort(files.begin(), files.end());
    {
      for (const auto& [file, rel] : files) {
        std::ifstream in(file);
        std::string text;
        int lineNo = 0;
        while (std::getline(in, text)) {
          ++lineNo;
          std::string inc;
          bool quoted = false;
          if (!parseInclude(text, inc, quoted)) continue;
          const auto slash = inc.rfind('/');
          if (quoted && slash != std::string::npos) {
            // Has to come before the folder lookup: the folder of a claimed class may belong to
            // another module, which would then be taken for the owner.
            if (auto owner = byStem_.find(stemOf(inc)); owner != byStem_.end()) {
              checkModuleInclude(i, owner->second, rel, lineNo, inc, usedDeps);
              continue;
            }
            const std::string dir = inc.substr(0, slash);
            if (auto owner = byDir_.find(dir); owner != byDir_.end()) {
              checkModuleInclude(i, owner->second, rel, lineNo, inc, usedDeps);
              continue;
            }
            // The path lies in the project's layout but has no owner. Any other quoted path falls
            // through to the library test, as does a quoted name without a folder.
            if (tops_.count(topFolder(inc))) {
              report(rel, lineNo, "includes " + inc + ", which belongs to no module");
              continue;
            }
          }
          // An include that matches no library, such as a standard header, is passed over. Use is
          // recorded even when the library is undeclared, and that case gives a finding at the
          // line.
          if (const Library* lib = libraryOf(inc)) {
            usedLibs.insert(lib->name);
            if (isHeader(file)) headerLibs.insert(lib->name);
            if (!contains(mod.libs, lib->name) && !contains(mod.publicLibs, lib->name))
              report(rel, lineNo,
                     "includes <" + inc + "> of the library " + lib->name + ", which " + mod.name + " does not declare");
          }
        }
      }
    }
    for (const auto& l : mod.libs)
      if (!usedLibs.count(l)) report("", 0, "module " + mod.name + " links " + l + ", which none of its files includes");
    // A public library has to appear in a header, since only then do users of this module's
    // headers need it as well.
    for (const auto& l : mod.publicLibs) {
      if (!usedLibs.count(l)) report("", 0, "module " + mod.name + " links " + l + ", which none of its files includes");
      else if (!headerLibs.count(l))
        report("", 0, "module " + mod.name + " exports " + l + ", which none of its headers includes: link it privately");
    }
    for (const auto& d : mod.deps)
      if (byName_.count(d) && !usedDeps.count(d))
        report("", 0, "module " + mod.name + " depends on " + d + ", which none of its files includes");
  }

  // Judges one include whose owner is known. Only a direct dependency is marked as used. If A
  // depends on B and B on C, A may include a header of C, but that does not count as using B, so B
  // must be included somewhere too.
  void checkModuleInclude(std::size_t i, std::size_t owner, const std::string& file, int line, const std::string& inc,
                          std::set<std::string>& usedDeps) {
    if (owner == i) return;
    const Module& mod = m_.modules[i];
    const Module& other = m_.modules[owner];
    if (contains(mod.deps, other.name)) usedDeps.insert(other.name);
    if (reach(i).count(owner)) return;
    const int r = rank(mod), ro = rank(other);
    // Upward means a higher rank, or an owner that already depends on this module, where adding
    // the dependency would close a cycle. Otherwise the dependency is merely missing, and the
    // message says so.
    const bool upward = (r >= 0 && (ro < 0 || ro > r)) || reach(owner).count(i);
    report(file, line,
           upward ? "upward include of " + inc + ": " + other.name + " is above " + mod.name
                  : "includes " + inc + " of " + other.name + ", which " + mod.name + " does not depend on");
  }

  void checkMaps() {
    for (const auto& map : m_.maps) {
      std::ifstream in(root_ / map.file);
      if (!in) {
        report(map.file, 0, "the module map of " + map.top + " is missing");
        continue;
      }
      std::stringstream text;
      text << in.rdbuf();
      // Builds the section afresh and compares the whole text, so a hand edit inside the map also
      // shows. The file itself is not written.
      const auto replaced = replaceMap(text.str(), moduleMap(m_, root_, map.top));
      if (!replaced)
        report(map.file, 0, std::string("has no module map section (") + kMapBegin + " ... " + kMapEnd + ")");
      else if (*replaced != text.str())
        report(map.file, 0,
               "the module map differs from layers.txt: rewrite it with layer_check --write-maps <layers.txt> <source root>");
    }
  }

  static std::string listed(const std::set<std::string>& names) {
    std::string out;
    int n = 0;
    for (const auto& s : names) {
      // Reached only with more than three names, so the remainder is at least 1: five names give
      // the first three and "2 more".
      if (++n > 3) return out + " and " + std::to_string(names.size() - 3) + " more";
      out += (out.empty() ? "" : ", ") + s;
    }
    return out;
  }

  // The module whose header <cls>.h declares the class cls: definer itself when it has one,
  // else the one module that has; -1 when none or several do.
  long classHome(const std::string& cls, std::size_t definer) {
    if (!indexed_) indexHeaders();
    // The cache keeps the set of declaring modules rather than the answer, because the answer also
    // depends on definer.
    auto [cached, fresh] = homes_.try_emplace(cls);
    if (fresh) {
      auto range = headers_.equal_range(cls);
      for (auto it = range.first; it != range.second; ++it) {
        std::ifstream in(it->second.second);
        std::stringstream text;
        text << in.rdbuf();
        if (declaresClass(text.str(), cls)) cached->second.insert(it->second.first);
      }
    }
    const auto& mods = cached->second;
    // Two modules can each declare a class of the same name. The definer's own class is preferred,
    // and when several others remain the result is -1, so an ambiguous name gives no finding.
    if (mods.count(definer)) return static_cast<long>(definer);
    return mods.size() == 1 ? static_cast<long>(*mods.begin()) : -1;
  }

  // Indexes headers by file stem, so a class is looked for only in headers named after it. Claimed
  // files go to the module that claims them, as in checkModule().
  void indexHeaders() {
    indexed_ = true;
    for (std::size_t i = 0; i < m_.modules.size(); ++i)
      for (const auto& d : m_.modules[i].dirs) {
        if (isFileClaim(d)) {
          if (fs::exists(root_ / (d + ".h")))
            headers_.emplace(fs::path(d).filename().string(), std::make_pair(i, root_ / (d + ".h")));
          continue;
        }
        if (!fs::is_directory(root_ / d)) continue;
        for (const auto& e : fs::directory_iterator(root_ / d))
          if (e.is_regular_file() && isHeader(e.path()) && !byStem_.count(stemOf(d + "/" + e.path().filename().string())))
            headers_.emplace(e.path().stem().string(), std::make_pair(i, e.path()));
      }
  }

  void checkLinks() {
    // Maps a symbol to the modules that define it, in manifest order. Weak definitions are kept
    // apart because they are consulted only when no strong one exists.
    std::map<std::string, std::vector<std::size_t>> strong, weak;
    for (std::size_t i = 0; i < m_.modules.size(); ++i) {
      auto lib = libraries_->find(m_.modules[i].name);
      // A module without an entry in the symbol lists takes no part, neither as a definer nor as a
      // user.
      if (lib == libraries_->end()) continue;
      for (const auto& s : lib->second.defined) strong[s].push_back(i);
      for (const auto& s : lib->second.weak) weak[s].push_back(i);
    }
    for (std::size_t i = 0; i < m_.modules.size(); ++i) {
      const Module& mod = m_.modules[i];
      auto lib = libraries_->find(mod.name);
      if (lib == libraries_->end()) continue;
      // A reference is satisfied by a module it reaches; one only others define is an edge.
      std::map<std::size_t, std::set<std::string>> unreached;
      for (const auto& u : lib->second.undefined) {
        auto s = strong.find(u);
        const std::vector<std::size_t>* defs = s != strong.end() ? &s->second : nullptr;
        if (!defs) {
          auto w = weak.find(u);
          if (w == weak.end()) continue;  // outside the project's libraries
          defs = &w->second;
        }
        // One reachable definer is enough, even if other modules define the symbol as well.
        if (std::any_of(defs->begin(), defs->end(), [&](std::size_t d) { return d == i || reach(i).count(d); }))
          continue;
        // With several unreachable definers the first in the manifest is named. Grouping by module
        // gives one finding for each pair, however many symbols are involved.
        unreached[defs->front()].insert(demangle(u));
      }
      for (const auto& [d, syms] : unreached) {
        const Module& other = m_.modules[d];
        const int r = rank(mod), ro = rank(other);
        const bool upward = (r >= 0 && (ro < 0 || ro > r)) || reach(d).count(i);
        report("", 0, "module " + mod.name + " links " + listed(syms) + " from " + other.name +
                          (upward ? ", which is above it" : ", which it does not depend on"));
      }
      // Members defined in this module of classes another module's header declares.
      std::map<std::pair<std::size_t, std::string>, std::set<std::string>> foreign;
      for (const auto& s : lib->second.defined) {
        const std::string name = demangle(s);
        const std::string owner = ownerOf(name);
        if (owner.empty()) continue;
        // Cuts the owner down to a bare class name: a::Foo<int> gives Foo. An owner such as
        // Foo<a::B> leaves "B>", which is no plain identifier and is skipped below.
        std::string cls = owner.substr(owner.rfind("::") == std::string::npos ? 0 : owner.rfind("::") + 2);
        cls = cls.substr(0, cls.find('<'));
        if (cls.empty() || !std::all_of(cls.begin(), cls.end(), isIdentifierChar))
          continue;
        const long home = classHome(cls, i);
        if (home >= 0 && static_cast<std::size_t>(home) != i) foreign[{static_cast<std::size_t>(home), owner}].insert(name);
      }
      for (const auto& [key, syms] : foreign)
        report("", 0, "module " + mod.name + " defines " + listed(syms) + ", of " + key.second +
                          ", which " + m_.modules[key.first].name + " declares: define it there");
    }
  }

  // A multimap, since several modules may have a header with the same stem.
  std::multimap<std::string, std::pair<std::size_t, fs::path>> headers_;  // header stem -> (module, path)
  std::map<std::string, std::set<std::size_t>> homes_;
  bool indexed_ = false;

  // Every folder with sources under a top folder of the layout must belong to a module.
  void checkUnclaimedFolders() {
    for (const auto& top : tops_) {
      if (!fs::is_directory(root_ / top)) continue;
      // The top folder itself is checked along with everything below it.
      std::vector<fs::path> dirs = {root_ / top};
      for (const auto& e : fs::recursive_directory_iterator(root_ / top))
        if (e.is_directory()) dirs.push_back(e.path());
      for (const auto& dir : dirs) {
        // The generic form uses forward slashes on every platform, as the manifest's keys need. A
        // folder from which only single classes are claimed is not in byDir_ and still needs an
        // owner.
        const std::string rel = fs::relative(dir, root_).generic_string();
        if (byDir_.count(rel)) continue;
        for (const auto& e : fs::directory_iterator(dir))
          if (e.is_regular_file() && isSource(e.path())) {
            report(rel, 0, "holds sources but belongs to no module");
            // One finding for a folder is enough, however many sources it holds.
            break;
          }
      }
    }
  }
};

}  // namespace

Manifest Manifest::parse(std::istream& in) {
  Manifest m;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    line = rt::trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto sp = line.find(' ');
    // A line with a keyword alone works too: sp is npos, so kind takes the whole line and rest is
    // empty.
    const std::string kind = line.substr(0, sp);
    const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    const auto f = fields(rest);
    // Throws, so the lines after a failed count may index f without a further test. The message
    // carries the number and the trimmed text of the line.
    auto bad = [&] { throw std::runtime_error("layer manifest line " + std::to_string(n) + ": " + line); };
    if (kind == "order") {
      if (f.size() != 1) bad();
      // A later order line replaces an earlier one, whereas the other kinds of line add to their
      // lists.
      m.order = words(f[0]);
    } else if (kind == "library") {
      if (f.size() != 2 || words(f[0]).size() != 1) bad();
      m.libraries.push_back({f[0], words(f[1])});
    } else if (kind == "module") {
      if (f.size() != 5 || words(f[0]).size() != 1) bad();
      // The values are assigned by position, so the order of fields in the manifest and of members
      // in Module must change together.
      m.modules.push_back({f[0], words(f[1]), words(f[2]), words(f[3]), words(f[4])});
    } else if (kind == "absent") {
      if (f.size() != 1) bad();
      for (const auto& w : words(f[0])) m.absent.push_back(w);
    } else if (kind == "map") {
      if (f.size() != 2 || words(f[0]).size() != 1 || words(f[1]).size() != 1) bad();
      m.maps.push_back({f[0], f[1]});
    } else {
      bad();
    }
  }
  return m;
}

std::vector<Finding> check(const Manifest& manifest, const fs::path& root) { return Checker(manifest, root).run(); }

std::vector<Finding> check(const Manifest& manifest, const fs::path& root, const Libraries& libraries) {
  // The symbol lists are passed by address and used only during this call; giving them is what
  // turns on the link pass.
  return Checker(manifest, root, &libraries).run();
}

std::string moduleMap(const Manifest& m, const fs::path& root, const std::string& top) {
  std::vector<std::size_t> mods;
  std::map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < m.modules.size(); ++i)
    if (!m.modules[i].dirs.empty() && topFolder(m.modules[i].dirs.front()) == top) {
      // The value is the position in mods, not the index in the manifest; placed and order use the
      // same positions.
      byName[m.modules[i].name] = mods.size();
      mods.push_back(i);
    }
  // Layer order: each module after the modules it depends on, else in the manifest's order.
  std::vector<std::size_t> order;
  std::vector<bool> placed(mods.size(), false);
  while (order.size() < mods.size()) {
    bool progress = false;
    for (std::size_t k = 0; k < mods.size(); ++k) {
      if (placed[k]) continue;
      const auto& deps = m.modules[mods[k]].deps;
      if (std::all_of(deps.begin(), deps.end(), [&](const std::string& d) {
            auto it = byName.find(d);
            // A dependency under another top folder does not hold a module back, since it has no
            // row in this map.
            return it == byName.end() || placed[it->second];
          })) {
        placed[k] = true;
        order.push_back(k);
        progress = true;
        // Starts again from the front after each placement, so the earliest ready module goes
        // next. With A depending on B and then B and C, the result is B, A, C; going on through
        // the list would give B, C, A.
        break;
      }
    }
    // Without this the outer loop would never end on a cycle.
    if (!progress)  // a cycle (reported by the check): the rest in manifest order
      for (std::size_t k = 0; k < mods.size(); ++k)
        if (!placed[k]) placed[k] = true, order.push_back(k);
  }
  auto folderOwner = [&](const std::string& dir) -> std::string {
    for (const auto& mod : m.modules)
      if (contains(mod.dirs, dir)) return mod.name;
    return "no module";
  };
  std::string out = std::string(kMapBegin) + "\n\n";
  out += "| layer | module | folders | classes claimed out of another module's folder | depends on (" + top + ") |\n";
  out += "|---|---|---|---|---|\n";
  int layer = 0;
  for (std::size_t k : order) {
    const Module& mod = m.modules[mods[k]];
    std::string folders, claimed, deps;
    for (const auto& d : mod.dirs) {
      // Has to agree with Checker::isFileClaim(), or the map would describe an entry differently
      // from the way the check treats it.
      const bool claim = !fs::is_directory(root / d) &&
                         (fs::exists(root / (d + ".h")) || fs::exists(root / (d + ".cpp")));
      if (claim) {
        const auto slash = d.rfind('/');
        // Splits a claim such as a/b/Name into the class Name and the folder a/b, whose owner is
        // then named beside it.
        const std::string dir = d.substr(0, slash);
        claimed += (claimed.empty() ? "" : ", ") + ("`" + d.substr(slash + 1) + "` (" + dir + ", of `" +
                                                    folderOwner(dir) + "`)");
      } else {
        folders += (folders.empty() ? "" : ", ") + ("`" + d + "`");
      }
    }
    // Dependencies under other top folders are left out of the row; when none remain, the cell
    // reads "runtime only".
    for (const auto& d : mod.deps)
      if (byName.count(d)) deps += (deps.empty() ? "" : ", ") + ("`" + d + "`");
    out += "| " + std::to_string(++layer) + " | `" + mod.name + "` | " + folders + " | " + claimed + " | " +
           (deps.empty() ? "runtime only" : deps) + " |\n";
  }
  // The text carries both markers itself, so a file in which the map was replaced can be matched
  // and replaced again.
  return out + "\n" + kMapEnd;
}

std::optional<std::string> replaceMap(const std::string& text, const std::string& map) {
  const auto begin = text.find(kMapBegin);
  if (begin == std::string::npos) return std::nullopt;
  // Searching from the first marker ignores an end marker that stands earlier in the text. Without
  // a complete pair nothing is replaced and the result is empty.
  const auto end = text.find(kMapEnd, begin);
  if (end == std::string::npos) return std::nullopt;
  // Both old markers are cut out with the section, as the new map brings its own.
  return text.substr(0, begin) + map + text.substr(end + std::string(kMapEnd).size());
}

std::string describe(const Finding& f) {
  // Gives "a.h:12: text" with a line, "a.h: text" when the line is 0, and the bare text for a
  // finding about the manifest or the links.
  if (f.file.empty()) return f.message;
  return f.file + (f.line ? ":" + std::to_string(f.line) : "") + ": " + f.message;
}

}  // namespace parlo::layers
