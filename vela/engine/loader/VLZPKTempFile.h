#pragma once
// VLZPKTempFile: copies one package entry into a file of its own, one chunk of MAX_BUFFER
// bytes a frame, for a player that plays media from a file. COMPLETE when the file is
// whole; ErrorEvent::IO_ERROR (and no COMPLETE) when the copy fails, the target then closed.
#include <cstdint>
#include <memory>
#include <string>

#include "rt/files/FileStream.h"
#include "vela/common/loader/MediaTempFile.h"

namespace vela {

class VLZPKTempFile : public MediaTempFile {
public:
  static constexpr std::uint64_t MAX_BUFFER = 4194304;

  VLZPKTempFile(std::shared_ptr<rt::FileStream> src, std::string target, std::uint64_t start, std::uint64_t size);
  ~VLZPKTempFile() override;

  std::string _url() const override;
  void _load() override;
  void _pause() override;
  void _resume() override;
  void _unload() override;

  std::uint32_t state() const { return m_state; }
  bool isRunning() const { return m_isRunning; }
  std::uint64_t copied() const { return m_cur; }
  const std::string& path() const { return m_target; }

private:
  void step();
  void schedule();
  void fail(const std::string& text);

  std::shared_ptr<rt::FileStream> m_src;
  std::string m_target;
  rt::FileStream m_file;
  std::uint64_t m_start;
  std::uint64_t m_size;
  std::uint64_t m_cur = 0;
  std::uint32_t m_state;
  bool m_isRunning = false;
  std::uint64_t m_token = 0;  // the one pending step; pausing or unloading voids it
  std::string m_error;
};

}  // namespace vela
