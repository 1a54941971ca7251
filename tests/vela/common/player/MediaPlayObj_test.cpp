/*
 * Checks how a streaming address is cut into a connection address and a stream name. One table
 * gives each address with its expected parts and runs twice, first as written and then with the
 * scheme turned into its TLS form; a second loop holds schemes that must be refused.
 */
#include "vela/common/player/MediaPlayObj.h"

#include <gtest/gtest.h>

using vela::MediaPlayObj;

namespace {

TEST(MediaPlayObjTest, StreamingAddressesSplitAfterTheApplication) {
  struct Case { const char* url; bool split; const char* conn; const char* stream; bool keyed; };
  // In the keyed rows the slash before "mp4:" stays with the connection, while the slash before a
  // bare "clip" goes to neither part.
  const Case cases[] = {
      {"rtmp://media.example.com/vod/folder/clip.f4v", true, "rtmp://media.example.com/vod", "mp4:folder/clip.f4v", false},
      {"rtmp://media.example.com/vod/clip.mp3", true, "rtmp://media.example.com/vod", "mp3:clip.mp3", false},
      {"rtmp://a/vod/clip.flv", true, "rtmp://a/vod", "flv:clip.flv", false},  // a short host
      {"RTMP://h:1935/app/mp4:x.mp4", true, "RTMP://h:1935/app", "mp4:x.mp4", false},
      {"rtmp://h/app/clip.avi", false, "", "", false},
      {"rtmp://h/app", false, "", "", false},
      {"rtmp://h/app/x?key=abc/mp4:clip.mp4", true, "rtmp://h/app/x?key=abc/", "mp4:clip.mp4", true},
      {"rtmp://h/app/x?key=abc/clip", true, "rtmp://h/app/x?key=abc", "clip", true},
      {"http://h/app/clip.mp4", false, "", "", false},
  };
  // Each address also in its TLS form ("rtmps"): split the same way.
  auto tls = [](std::string s) {
    if (s.size() > 4 && (s.compare(0, 4, "rtmp") == 0 || s.compare(0, 4, "RTMP") == 0)) s.insert(4, s[0] == 'r' ? "s" : "S");
    return s;
  };
  for (bool secure : {false, true}) {
    for (const Case& c : cases) {
      const std::string url = secure ? tls(c.url) : c.url;
      SCOPED_TRACE(url);
      std::string conn, stream;
      bool keyed = false;
      EXPECT_EQ(MediaPlayObj::splitStreamAddress(url, conn, stream, keyed), c.split);
      // For a refused address only the return value is checked, so the empty strings in those rows
      // assert nothing.
      if (!c.split) continue;
      EXPECT_EQ(conn, secure ? tls(c.conn) : std::string(c.conn));
      EXPECT_EQ(stream, c.stream);
      EXPECT_EQ(keyed, c.keyed);
    }
  }
  for (const char* other : {"rtmpx://h/app/clip.mp4", "rtmpt://h/app/clip.mp4"}) {
    std::string conn, stream;
    bool keyed = false;
    EXPECT_FALSE(MediaPlayObj::splitStreamAddress(other, conn, stream, keyed)) << other;
  }
}

}  // namespace
