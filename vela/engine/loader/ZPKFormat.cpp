/*
 * Reads and writes the package layout of entry data, scrambled Base64 directory and hexadecimal
 * length, which has to be read from the end of the file backwards. readDirectory takes the
 * trailer, finds the directory from it, has unstoreDirectory restore the text and lets
 * parseDirectory turn lengths into offsets. Writer goes the other way: it appends data while
 * collecting the directory text, and finish stores that text, adds the trailer and renames the
 * file into place. Both directions share piece and ORDER, so a change to either makes existing
 * packages unreadable.
 */
#include "vela/engine/loader/ZPKFormat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <glib.h>

#include "rt/files/FileSystem.h"

namespace vela::zpk {

namespace {

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Padded standard Base64 only: whole quads of the alphabet, '=' only as the last one or two
// characters. GLib's decoder skips what it does not know, so anything else is refused here first.
bool isStrictBase64(std::string_view text) {
  // At most two '=' are stripped, and the rest must be in the alphabet: "QQ==" passes, while
  // "Q===" leaves "Q=" and is refused. Empty text passes.
  if (text.size() % 4 != 0) return false;
  std::size_t data = text.size();
  if (data && text[data - 1] == '=') --data;
  if (data && text[data - 1] == '=' && data + 1 == text.size()) --data;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(data), isBase64Char);
}

// Where piece k starts in the unscrambled text and how long it is.
std::pair<std::size_t, std::size_t> piece(std::size_t total, int k) {
  // For 24 characters base is 3, so piece 4 is 12 to 14 and piece 6 takes 18 to 23, the remainder
  // of 3 included. Below 7 characters base is 0 and the last piece holds everything.
  const std::size_t base = total / PIECES;
  return {base * static_cast<std::size_t>(k), base + (k == PIECES - 1 ? total % PIECES : 0)};
}

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(b64 ? b64 : "");
  g_free(b64);
  return out;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  if (!isStrictBase64(text)) return std::nullopt;
  if (text.empty()) return std::string();
  const std::string terminated(text);  // GLib reads a NUL-terminated text
  gsize len = 0;
  guchar* bytes = g_base64_decode(terminated.c_str(), &len);
  if (!bytes) return std::nullopt;
  // The decoded bytes may contain NULs, so the copy goes by len and not by a terminator.
  std::string out(reinterpret_cast<const char*>(bytes), len);
  g_free(bytes);
  return out;
}

std::string storeDirectory(std::string_view text) {
  const std::string b64 = encodeBase64(text);
  std::string out;
  out.reserve(b64.size());
  for (int k : ORDER) {
    const auto [at, len] = piece(b64.size(), k);
    out.append(b64, at, len);
  }
  return out;
}

// Undoes storeDirectory. Piece lengths depend only on the total size, which scrambling keeps, so
// they can be worked out again here. The longer last piece is stored third, which is why from
// advances by each piece's own length and not by a fixed stride.
std::optional<std::string> unstoreDirectory(std::string_view stored) {
  std::string b64(stored.size(), '\0');
  std::size_t from = 0;
  for (int k : ORDER) {
    const auto [at, len] = piece(stored.size(), k);
    std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(from), len, b64.begin() + static_cast<std::ptrdiff_t>(at));
    from += len;
  }
  return decodeBase64(b64);
}

std::string trailer(std::uint64_t length) {
  // Sixteen digits and the NUL fit any 64-bit value. The format pads to eight digits but does not
  // cut: 1000 gives "000003E8", while a length above 0xFFFFFFFF would give more than eight, which
  // finish rules out beforehand.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(length));
  return buf;
}

// Entries store no offsets; each starts where the accepted ones before it end. With "a:3|b:x|c:5",
// a starts at 0, b is skipped and c starts at 3.
Directory parseDirectory(std::string_view text, std::uint64_t dataArea) {
  Directory dir;
  dir.entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + 1);  // no regrowth
  std::uint64_t offset = 0;
  std::size_t pos = 0;
  // The last item has no bar after it, so bar becomes text.size() and pos then passes the end,
  // which stops the loop. Empty text gives one item without a colon, which is skipped.
  while (pos <= text.size()) {
    std::size_t bar = text.find('|', pos);
    if (bar == std::string_view::npos) bar = text.size();
    const std::string_view item = text.substr(pos, bar - pos);
    pos = bar + 1;
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos || item.find(':', colon + 1) != std::string_view::npos) continue;
    std::string_view digits = item.substr(colon + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;  // not a number: skipped
    std::uint64_t len = 0;
    bool overflow = false;
    for (char c : digits) {
      const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, because len * 10 + d would wrap around unnoticed.
      if (len > (UINT64_MAX - d) / 10) {
        overflow = true;
        break;
      }
      len = len * 10 + d;
    }
    const std::string name(item.substr(0, colon));
    // offset never exceeds dataArea, so the subtraction cannot wrap, whereas offset + len could.
    // With 100 bytes of data and offset 60, a length of 40 fits and 41 is refused. "-0" counts as
    // zero.
    if ((negative && (len != 0 || overflow)) || overflow || len > dataArea - offset) {
      dir.entries.clear();  // a refused directory has no entries
      dir.error = negative ? "negative length of entry '" + name + "'" : "entry '" + name + "' passes the data area";
      dir.errorID = ZPKError::BAD_LENGTH;
      return dir;
    }
    dir.entries.push_back({name, offset, len});
    offset += len;
  }
  return dir;
}

Directory readDirectory(std::uint64_t fileSize, const ReadAt& readAt) {
  Directory dir;
  auto fail = [&](int id, std::string text) {
    dir.entries.clear();
    dir.error = std::move(text);
    dir.errorID = id;
    return dir;
  };
  // Must come first: fileSize - TRAILER is unsigned and would wrap for a shorter file.
  if (fileSize < TRAILER) return fail(ZPKError::TOO_SHORT, "package shorter than its trailer");
  auto tail = readAt(fileSize - TRAILER, TRAILER);
  if (!tail || tail->size() != TRAILER) return fail(ZPKError::READ_FAILED, "cannot read the package trailer");
  std::uint64_t len = 0;
  for (char c : *tail) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return fail(ZPKError::BAD_TRAILER, "package trailer is not 8 hexadecimal digits");
    len = len * 16 + static_cast<std::uint64_t>(d);
  }
  if (len > fileSize - TRAILER) return fail(ZPKError::BAD_TRAILER, "package directory reaches before the start of the file");
  if (len > maxDirectoryBytes)
    return fail(ZPKError::DIRECTORY_TOO_LARGE, "package directory of " + std::to_string(len) +
                                                   " bytes passes the limit of " + std::to_string(maxDirectoryBytes));
  // The check of len against the file size above keeps this from wrapping. A file of 1000 bytes
  // with trailer "00000064" has a directory of 100 bytes that starts at 892, which is also the
  // size of the data area.
  const std::uint64_t dataArea = fileSize - TRAILER - len;
  auto stored = readAt(dataArea, static_cast<std::size_t>(len));
  if (!stored || stored->size() != len) return fail(ZPKError::READ_FAILED, "cannot read the package directory");
  auto text = unstoreDirectory(*stored);
  if (!text) return fail(ZPKError::BAD_DIRECTORY, "package directory is not Base64");
  return parseDirectory(*text, dataArea);
}

// --- Writer

Writer::~Writer() {
  // A stream still open here means finish did not get as far as closing it, so the partial file
  // goes. After a successful finish the stream is closed and nothing is deleted.
  if (m_out.isOpen()) {
    m_out.close();
    rt::FileSystem::deleteFile(m_partPath);
  }
}

bool Writer::open(const std::string& path, std::string* error) {
  if (m_out.isOpen()) {
    setError(error, "a package is being written");
    return false;
  }
  m_path = path;
  // Writing beside the final path leaves a package already there untouched until finish renames
  // over it.
  m_partPath = path + ".part";
  m_directory.clear();
  return m_out.open(m_partPath, rt::FileStream::Mode::Write, error);
}

bool Writer::checkName(const std::string& name, std::string* error) const {
  if (!m_out.isOpen()) {
    setError(error, "no package is open for writing");
    return false;
  }
  // parseDirectory would skip an item such as "a:b:5" without counting its bytes, and every later
  // entry would then start 5 bytes early.
  if (name.empty() || name.find_first_of("|:") != std::string::npos) {
    setError(error, "an entry name must be non-empty and hold neither '|' nor ':': '" + name + "'");
    return false;
  }
  return true;
}

bool Writer::write(std::string_view data, std::string* error) {
  if (m_out.write(data)) return true;
  setError(error, "cannot write " + m_partPath);
  return false;
}

bool Writer::addBytes(const std::string& name, std::string_view data, std::string* error) {
  if (!checkName(name, error) || !write(data, error)) return false;
  if (!m_directory.empty()) m_directory += '|';
  m_directory += name + ":" + std::to_string(data.size());
  return true;
}

bool Writer::addFile(const std::string& name, const std::string& file, std::string* error) {
  if (!checkName(name, error)) return false;
  rt::FileStream in;
  if (!in.open(file, rt::FileStream::Mode::Read, error)) return false;
  constexpr std::size_t kChunk = 1 << 20;
  std::uint64_t total = 0;
  for (;;) {
    auto chunk = in.read(kChunk);
    if (!chunk) {
      setError(error, "cannot read " + file);
      return false;
    }
    if (chunk->empty()) break;
    if (!write(*chunk, error)) return false;
    // The length recorded is what was actually written, not a size asked for beforehand, so the
    // entry matches its data even if the file changes while being read.
    total += chunk->size();
  }
  if (!m_directory.empty()) m_directory += '|';
  m_directory += name + ":" + std::to_string(total);
  return true;
}

bool Writer::finish(std::string* error) {
  if (!m_out.isOpen()) {
    setError(error, "no package is open for writing");
    return false;
  }
  const std::string stored = storeDirectory(m_directory);
  // The limit applies to the Base64 form, 4 characters for 3 bytes of text, so 16 MiB allows 12
  // MiB of names and lengths. The second bound holds if the setting is raised, since the trailer
  // has only eight digits.
  if (stored.size() > std::min<std::uint64_t>(maxDirectoryBytes, 0xFFFFFFFFull)) {
    setError(error, "package directory of " + std::to_string(stored.size()) + " bytes passes the limit of " +
                        std::to_string(maxDirectoryBytes));
    m_out.close();
    rt::FileSystem::deleteFile(m_partPath);
    return false;
  }
  // If either write fails the stream stays open, and the destructor removes the partial file.
  if (!write(stored, error) || !write(trailer(stored.size()), error)) return false;
  m_out.close();
  std::error_code ec;
  std::filesystem::rename(m_partPath, m_path, ec);
  if (ec) {
    // The stream is already closed, so the destructor would no longer delete this file.
    rt::FileSystem::deleteFile(m_partPath);
    setError(error, "cannot write " + m_path + ": " + ec.message());
    return false;
  }
  return true;
}

std::optional<std::vector<std::string>> packFolder(const std::string& folder, const std::string& out,
                                                   const std::string& prefix, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    setError(error, "not a folder: " + folder);
    return std::nullopt;
  }
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_regular_file follows links, so the second test is what keeps linked files out of the
    // package.
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  }
  if (ec) {
    setError(error, "cannot list " + folder + ": " + ec.message());
    return std::nullopt;
  }
  // Directory iteration has no fixed order; sorting gives the same folder the same entry order
  // each time.
  std::sort(files.begin(), files.end());
  Writer w;
  if (!w.open(out, error)) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& f : files) {
    const std::string rel = fs::relative(f, folder).generic_string();
    // A page whose base is the package's root resolves its pictures to "//assets/...": the
    // root's base "/" joined with "/assets/...". The root's own assets folder is named so.
    const bool rootAssets = prefix.empty() && rel.rfind("assets/", 0) == 0;
    // With prefix "/book", pages/p1.xml becomes "/book/pages/p1.xml". Without one it becomes
    // "/pages/p1.xml", and assets/a.png becomes "//assets/a.png". Lookups match names exactly, so
    // the double slash matters.
    const std::string name = (rootAssets ? "//" : prefix + "/") + rel;
    if (!w.addFile(name, f.string(), error)) return std::nullopt;
    names.push_back(name);
  }
  if (!w.finish(error)) return std::nullopt;
  return names;
}

}  // namespace vela::zpk
