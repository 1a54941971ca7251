// FFmpeg opened when media is first used: every function the runtime calls is there.
#include "rt/sound/FFmpeg.h"

#include <gtest/gtest.h>

namespace {

TEST(FFmpeg, OpensWithEveryFunction) {
  const rt::FFmpeg* ff = rt::FFmpeg::load();
  ASSERT_NE(ff, nullptr) << rt::FFmpeg::why();
  EXPECT_EQ(rt::FFmpeg::why(), "");
#define PARLO_EXPECT_BOUND(name) EXPECT_NE(ff->name, nullptr) << #name;
  PARLO_FFMPEG_FUNCTIONS(PARLO_EXPECT_BOUND)
#undef PARLO_EXPECT_BOUND
  EXPECT_EQ(ff, rt::FFmpeg::load()) << "opened once";
  EXPECT_NE(ff->avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE), nullptr);
}

}  // namespace
