#include "vela/common/encoder/MD5.h"

#include <gtest/gtest.h>

TEST(MD5, Rfc1321Suite) {
  struct { const char* in; const char* out; } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto& c : cases) EXPECT_EQ(vela::MD5::encode(c.in), c.out) << c.in;
}

TEST(MD5, BlockBoundariesAndUtf8) {
  // 55 bytes fit one block, 56 need two.
  EXPECT_EQ(vela::MD5::encode(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(vela::MD5::encode(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
  // Characters above 255 are digested as their UTF-8 bytes: "한" is ED 95 9C.
  EXPECT_EQ(vela::MD5::encode("\xED\x95\x9C"), "f7ad7dea32e2e9f801a2e8472e4089a5");
  EXPECT_EQ(vela::MD5::encode("caf\xC3\xA9 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"), "558c5d3f3512bc6f387a8ec7057b624c");
  // A NUL inside the text is digested, not taken for its end.
  EXPECT_EQ(vela::MD5::encode(std::string_view("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}
