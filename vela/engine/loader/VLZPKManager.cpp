#include "vela/engine/loader/VLZPKManager.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/loader/ZPKFormat.h"

namespace vela {

namespace {

// The temporary file's extension: the entry's own when it is a short alphanumeric one.
std::string checkedExtension(const std::string& url) {
  std::string ext = StrUtil::getFileExt(url);
  if (ext.empty() || ext.size() > 8) return "";
  for (char& c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return "." + ext;
}

}  // namespace

VLZPKManager& VLZPKManager::instance() {
  if (!s_instance) s_instance.reset(new VLZPKManager());
  return *s_instance;
}

VLZPKManager::~VLZPKManager() { close(); }

bool VLZPKManager::iszpk() { return s_instance && s_instance->m_iszpk; }

const VLZPKManager::Record* VLZPKManager::find(const std::string& url) const {
  if (!m_iszpk) return nullptr;
  auto it = m_dic.find(url);
  return it == m_dic.end() ? nullptr : &it->second;
}

bool VLZPKManager::check(const std::string& url) { return s_instance && s_instance->find(url) != nullptr; }

std::uint64_t VLZPKManager::length(const std::string& url) {
  const Record* r = s_instance ? s_instance->find(url) : nullptr;
  return r ? r->len : 0;
}

std::optional<std::vector<std::uint8_t>> VLZPKManager::load(const std::string& url, std::uint64_t offset,
                                                            std::uint64_t length) {
  if (!iszpk()) return std::nullopt;
  const Record* r = s_instance->find(url);
  if (!r || offset >= r->len) return std::vector<std::uint8_t>{};
  const std::uint64_t rest = r->len - offset;
  const std::uint64_t n = length == 0 ? rest : std::min(length, rest);
  auto bytes = s_instance->m_stream->readAt(static_cast<std::int64_t>(r->start + offset), static_cast<std::size_t>(n));
  if (!bytes || bytes->size() != n) {
    rt::trace("VLZPKManager: cannot read the entry ", url);
    return std::vector<std::uint8_t>{};
  }
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::shared_ptr<VLZPKTempFile> VLZPKManager::tempFile(const std::string& url) {
  if (!s_instance) return nullptr;
  VLZPKManager& m = *s_instance;
  const Record* r = m.find(url);
  if (!r || m.m_tempDir.empty()) return nullptr;
  if (auto it = m.m_tempByEntry.find(r->index); it != m.m_tempByEntry.end()) return it->second;
  // The engine names the file (entry number and a checked extension): names from content
  // never reach the file system, and two entries never share one file.
  const std::string target = m.m_tempDir + "/" + std::to_string(r->index) + checkedExtension(url);
  auto file = std::make_shared<VLZPKTempFile>(m.m_stream, target, r->start, r->len);
  m.m_temps.push_back(file);
  m.m_tempByEntry[r->index] = file;
  return file;
}

void VLZPKManager::cleanUp() {
  if (s_instance) s_instance->close();
}

void VLZPKManager::close() {
  for (auto it = m_temps.rbegin(); it != m_temps.rend(); ++it) (*it)->_unload();
  m_temps.clear();
  m_tempByEntry.clear();
  if (m_stream) m_stream->close();
  m_stream.reset();
  m_dic.clear();
  if (!m_tempDir.empty()) rt::FileSystem::deleteTree(m_tempDir);  // removes links, never follows them
  m_tempDir.clear();
  m_iszpk = false;
}

bool VLZPKManager::parse(const std::string& path, std::string* errorText, int* errorID) {
  close();
  auto failWith = [&](const std::string& text, int id) {
    rt::trace("VLZPKManager: ", text);
    if (errorText) *errorText = text;
    if (errorID) *errorID = id;
    close();  // also removes the temporary folder when it was made
    return false;
  };
  try {
    std::string error;
    auto stream = std::make_shared<rt::FileStream>();
    if (!stream->open(path, rt::FileStream::Mode::Read, &error)) return failWith(error, zpk::ZPKError::OPEN_FAILED);
    const std::int64_t size = stream->size();
    if (size < 0) return failWith("cannot read " + path, zpk::ZPKError::READ_FAILED);
    zpk::Directory d = zpk::readDirectory(static_cast<std::uint64_t>(size),
                                          [&](std::uint64_t offset, std::size_t n) {
                                            return stream->readAt(static_cast<std::int64_t>(offset), n);
                                          });
    if (!d.ok()) return failWith(d.error + ": " + path, d.errorID);
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
      auto& e = d.entries[i];
      m_dic[std::move(e.name)] = Record{e.start, e.len, i};  // a later entry of the same name replaces it
    }
    // The folder is made once the package is known good, so a refused file leaves none.
    auto dir = rt::FileSystem::createTempDirectory("zpk", &error);
    if (!dir) return failWith(error, zpk::ZPKError::OPEN_FAILED);
    m_tempDir = *dir;
    m_stream = std::move(stream);
    m_iszpk = true;
    return true;
  } catch (const std::exception& e) {  // out of memory for a package's directory: refused like any bad file
    return failWith(std::string("cannot read ") + path + ": " + e.what(), zpk::ZPKError::READ_FAILED);
  }
}

}  // namespace vela
