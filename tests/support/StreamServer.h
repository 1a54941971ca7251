#pragma once
// A streaming server on 127.0.0.1 for tests: the ffmpeg program serves one file, in real
// time, to the one client that connects (listen mode), and is killed when the server goes.
#include <sys/types.h>

#include <string>

namespace parlo::test {

class StreamServer {
public:
  StreamServer() = default;
  ~StreamServer() { stop(); }
  StreamServer(const StreamServer&) = delete;
  StreamServer& operator=(const StreamServer&) = delete;

  // True when the ffmpeg program is on the PATH (tests skip without it).
  static bool available();
  // A port on 127.0.0.1 that nothing listens on (just now).
  static int freePort();

  // Serves `file` as stream `stream` of application `app`, announcing a duration of
  // `seconds` (whole seconds), on `port` (0: a free one); then waits, at most timeoutMs of
  // real time, until the server listens. False when it could not be started or did not listen.
  bool start(const std::string& file, const std::string& app, const std::string& stream, int seconds, int port = 0,
             int timeoutMs = 20000);
  // Kills the server (the connection drops); safe when none runs.
  void stop();

  int port() const { return m_port; }
  // rtmp://127.0.0.1:PORT/app
  std::string connection() const;
  // The whole address: rtmp://127.0.0.1:PORT/app/stream
  std::string url() const;

private:
  enum class Launch { Listening, Exited, Failed };
  // Starts the program on `port` and waits for it to listen (Exited: it ended first).
  Launch launch(const std::string& file, const std::string& app, const std::string& stream, int seconds, int port,
                int timeoutMs);
  bool listening() const;

  pid_t m_pid = 0;
  int m_port = 0;
  std::string m_app, m_stream;
};

}  // namespace parlo::test
