// FLV keyframe tables: the tag walk over damaged and hostile bytes, keyframe lookup, tables
// from metadata lists, and onMetaData read with the AMF0 reader.
#include "vela/common/player/media/FlvParser.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/AllocationProbe.h"
#include "tests/support/MediaFixtures.h"
#include "vela/common/player/media/Amf0Reader.h"

using vela::Amf0Reader;
using vela::Amf0Value;
using vela::FlvMetaData;
using vela::FlvParser;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, most significant first, as both FLV and AMF0 store their numbers.
// Higher bytes are dropped silently, so a length must fit its field: be(b, 0x1234, 2) adds 0x12,
// 0x34.
void be(Bytes& b, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An FLV file built tag by tag.
struct Flv {
  // Nine header bytes, where 5 flags sound and video and the last 9 is the header's own length,
  // then the four-byte zero that stands before the first tag. The first tag therefore begins at
  // offset 13.
  Bytes bytes{'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
  // A tag; returns its offset.
  std::size_t tag(int type, std::uint32_t ms, const Bytes& data) {
    const std::size_t at = bytes.size();
    bytes.push_back(static_cast<std::uint8_t>(type));
    be(bytes, data.size(), 3);
    // The timestamp is split: its low 24 bits come first and its top 8 bits follow in a byte of
    // their own. 0x01000010 is written as 00 00 10 and then 01.
    be(bytes, ms & 0xFFFFFF, 3);
    bytes.push_back(static_cast<std::uint8_t>(ms >> 24));
    be(bytes, 0, 3);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Every tag is followed by its total size, the 11 header bytes plus the data, without these
    // four bytes themselves.
    be(bytes, 11 + data.size(), 4);
    return at;
  }
  // The high half of first is the frame type, 1 for a keyframe and 2 for an inter frame; the low
  // half is the codec. So 0x17 and 0x12 are both keyframes and 0x27 is not.
  std::size_t video(std::uint32_t ms, std::uint8_t first) {
    return tag(FlvParser::_VIDEO_TAG, ms, {first, 1, 0, 0, 0});
  }
};

// AMF0 pieces.
Bytes name(const std::string& s) {
  Bytes b;
  be(b, s.size(), 2);
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
Bytes number(double v) {
  // Braces make a vector holding one byte, here the AMF0 marker 0 for a number, while parentheses
  // as in Bytes(5, 'x') would repeat a value.
  Bytes b{0};
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  be(b, bits, 8);
  return b;
}
// A strict array: marker 10, a four-byte count, then each element with its own marker, so n
// numbers take 5 + 9n bytes.
Bytes list(const std::vector<double>& xs) {
  Bytes b{10};
  be(b, xs.size(), 4);
  for (double x : xs) {
    Bytes n = number(x);
    b.insert(b.end(), n.begin(), n.end());
  }
  return b;
}
// Takes the left side by value, so a chain of pieces grows one temporary and leaves the named
// operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes onMetaData(const std::vector<double>& times, const std::vector<double>& positions) {
  const Bytes end{0, 0, 9};
  Bytes keyframes = Bytes{3} + name("times") + list(times) + name("filepositions") + list(positions) + end;
  return Bytes{2} + name("onMetaData") + Bytes{8, 0, 0, 0, 3} + name("duration") + number(5.0) + name("width") +
         number(640) + name("keyframes") + keyframes + end;
}

TEST(FlvParser, WalksVideoKeyframesAndSurvivesDamagedFiles) {
  Flv f;
  const std::size_t k0 = f.video(0, 0x17);
  f.video(1000, 0x27);  // an inter frame
  f.tag(8, 1500, {0xAF, 1});  // sound
  const std::size_t k2 = f.video(2000, 0x17);
  const std::size_t k4 = f.video(0x01000010, 0x12);  // the extended timestamp: 16777.232 s
  FlvParser p(f.bytes);
  ASSERT_FALSE(p.failed()) << p.error();
  ASSERT_EQ(p._tags().size(), 3u);
  EXPECT_EQ(p._tags()[0]._offset(), static_cast<std::int32_t>(k0));
  EXPECT_EQ(p._tags()[1]._offset(), static_cast<std::int32_t>(k2));
  EXPECT_DOUBLE_EQ(p._tags()[1]._time(), 2.0);
  EXPECT_EQ(p._tags()[2]._offset(), static_cast<std::int32_t>(k4));
  EXPECT_DOUBLE_EQ(p._tags()[2]._time(), 16777.232);

  struct Case { const char* what; Bytes bytes; bool fails; std::size_t tags; };
  Bytes notFlv = f.bytes;
  notFlv[2] = 'X';
  // Four of a tag header's eleven bytes. The three complete keyframes in front of them do not
  // count: the parse fails and its table is empty.
  Bytes inHeader = f.bytes + Bytes{9, 0, 0, 5};
  Bytes longLast = f.bytes;
  Flv tail;
  tail.video(3000, 0x17);
  // Skips the 13 leading bytes of tail and copies the tag's 11 header bytes with only the first of
  // its five data bytes.
  longLast.insert(longLast.end(), tail.bytes.begin() + 13, tail.bytes.begin() + 13 + 12);
  // Eleven from the end is the top byte of the tag's 24-bit size, so 5 becomes 0x7F0005. The cut
  // tag starts like a keyframe, yet the walk keeps only the three before it and does not fail.
  longLast[longLast.size() - 11] = 0x7F;  // the tag claims 8 MB
  const Case cases[] = {
      {"not FLV", notFlv, true, 0},
      {"ends inside a tag header", inHeader, true, 0},
      {"the last tag claims more than remains", longLast, false, 3},
      {"header only", Bytes(f.bytes.begin(), f.bytes.begin() + 13), false, 0},
      {"shorter than a header", Bytes{'F', 'L', 'V', 1}, true, 0},
      {"empty", Bytes{}, true, 0},
  };
  for (const Case& c : cases) {
    FlvParser q(c.bytes);
    EXPECT_EQ(q.failed(), c.fails) << c.what;
    if (c.fails) {
      EXPECT_EQ(q.error(), FlvParser::INVALID) << c.what;
    }
    EXPECT_EQ(q._tags().size(), c.tags) << c.what;
  }
}

TEST(FlvParser, FindsTheKeyframeAtOrAfterATimeAndTakesOnlyPositionsInTheFile) {
  FlvParser p;
  // With a file size of 1000, the pair 6 / 5000 lies past the end and -1 / 20 has a negative time,
  // which leaves the times 0, 2 and 4.
  ASSERT_TRUE(p.fillFromLists({0, 2, 4, 6, -1}, {13, 500, 900, 5000, 20}, 1000));
  ASSERT_EQ(p._tags().size(), 3u) << "a position past the end and a negative time are dropped";
  struct Case { double at; double found; };  // -1: none
  // A time between two keyframes goes to the later one, 2.5 to 4, and an exact time to itself.
  // Past the last keyframe there is none, so callers must expect null.
  for (const Case& c : {Case{2.5, 4}, Case{2.0, 2}, Case{4.0, 4}, Case{0, 0}, Case{4.5, -1}}) {
    const vela::FlvTag* t = p._getTag(c.at);
    if (c.found < 0) {
      EXPECT_EQ(t, nullptr) << c.at;
    } else {
      ASSERT_NE(t, nullptr) << c.at;
      EXPECT_DOUBLE_EQ(t->_time(), c.found) << c.at;
    }
  }
  ASSERT_NE(p.lastTag(), nullptr);
  EXPECT_DOUBLE_EQ(p.lastTag()->_time(), 4);
  // Lists that do not pair up, or leave nothing, keep the table as it was.
  EXPECT_FALSE(p.fillFromLists({0, 2}, {13}, 1000));
  EXPECT_FALSE(p.fillFromLists({}, {}, 1000));
  EXPECT_FALSE(p.fillFromLists({0}, {2000}, 1000));
  EXPECT_EQ(p._tags().size(), 3u);
  p._unload();
  EXPECT_TRUE(p._tags().empty());
  EXPECT_EQ(p._getTag(0), nullptr);
}

TEST(FlvParser, ReadsOnMetaDataAndRefusesDamagedValues) {
  Flv f;
  f.tag(FlvParser::SCRIPT_TAG, 0, onMetaData({0, 2, 4}, {13, 400, 800}));
  f.video(0, 0x17);
  FlvMetaData m;
  std::string why;
  ASSERT_TRUE(FlvParser::readMetaData(f.bytes, m, &why)) << why;
  EXPECT_DOUBLE_EQ(m.duration, 5.0);
  EXPECT_DOUBLE_EQ(m.width, 640);
  EXPECT_EQ(m.times, (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(m.filepositions, (std::vector<double>{13, 400, 800}));

  // Hostile AMF0: counts beyond the data, endless nesting, values cut short.
  Bytes hugeArray = Bytes{10, 0x7F, 0xFF, 0xFF, 0xFF} + number(1);
  // Two hundred objects, each the member "a" of the one around it, and none of them closed.
  Bytes deep;
  for (int i = 0; i < 200; ++i) deep = deep + Bytes{3} + name("a");
  // The string announces 0x1000 = 4096 bytes and only five follow.
  Bytes cutString = Bytes{2, 0x10, 0} + Bytes(5, 'x');
  Bytes unknown{0x42};
  for (const Bytes& b : {hugeArray, deep, cutString, unknown}) {
    Amf0Reader r(b.data(), b.size());
    Amf0Value v;
    EXPECT_FALSE(r.read(v));
    EXPECT_FALSE(r.error().empty());
    Flv g;
    // The same bytes stand as the value after the onMetaData name, so a failure in the reader has
    // to reach the caller of readMetaData.
    g.tag(FlvParser::SCRIPT_TAG, 0, Bytes{2} + name("onMetaData") + b);
    EXPECT_FALSE(FlvParser::readMetaData(g.bytes, m));
  }
  Flv none;
  none.video(0, 0x17);
  EXPECT_FALSE(FlvParser::readMetaData(none.bytes, m, &why));
}

// Metadata is held to a memory budget: a small value per input byte (one-byte nulls) cannot
// make the reader take many times the file's size; the file's keyframes are still found by
// walking its tags.
TEST(FlvParser, MetaDataBeyondTheMemoryBudgetIsRefusedAndTheTagsStillGiveTheKeyframes) {
  const Bytes end{0, 0, 9};
  // Wraps the given value as keyframes.times and adds two keyframe tags, so a refused metadata tag
  // can be compared with what the tag walk finds.
  auto withTimes = [&](const Bytes& times) {
    Flv f;
    const Bytes keyframes = Bytes{3} + name("times") + times + end;
    f.tag(FlvParser::SCRIPT_TAG, 0,
          Bytes{2} + name("onMetaData") + Bytes{3} + name("duration") + number(2) + name("keyframes") + keyframes + end);
    f.video(0, 0x17);
    f.video(1000, 0x17);
    return f;
  };
  // A tag's size field holds at most 16,777,215. The nulls take 16,777,116 bytes and the wrapping
  // 63 more, so the size still fits.
  constexpr std::uint32_t kNulls = (16u << 20) - 100;  // nearly the largest tag: 16 MB of nulls
  Bytes nulls{10};
  be(nulls, kNulls, 4);
  nulls.resize(nulls.size() + kNulls, 5);
  Bytes names{3};  // an object of 300,000 one-letter members holding nulls
  // Each member is four bytes, a two-byte name length, the letter and the null marker 5, so 1.2 MB
  // of input asks for 300,000 values.
  for (int i = 0; i < 300000; ++i) names.insert(names.end(), {0, 1, 'a', 5});
  names.insert(names.end(), end.begin(), end.end());
  Bytes strings{10};  // 200 strings of 60 KB
  be(strings, 200, 4);
  for (int i = 0; i < 200; ++i) {
    // Marker 2 and the length 0xEA60 = 60,000, about 12 MB of text over the 200 strings.
    strings.insert(strings.end(), {2, 0xEA, 0x60});
    strings.resize(strings.size() + 60000, 'x');
  }

  for (const Bytes& times : {nulls, names, strings}) {
    const Flv f = withTimes(times);
    // Created once the file is built and queried before the tag walk, so that the limits below are
    // about readMetaData.
    parlo::test::AllocationProbe probe;
    FlvMetaData m;
    std::string why;
    EXPECT_FALSE(FlvParser::readMetaData(f.bytes, m, &why));
    EXPECT_NE(why.find("memory"), std::string::npos) << why;
    if (parlo::test::AllocationProbe::available()) {
      EXPECT_LE(probe.largest(), 2 * Amf0Reader::MAX_BYTES);
      EXPECT_LE(probe.largeTotal(), 4 * Amf0Reader::MAX_BYTES);
    }
    FlvParser walk(f.bytes);
    ASSERT_FALSE(walk.failed());
    EXPECT_EQ(walk._tags().size(), 2u);
  }

  // A long table of keyframes is well within the budget.
  std::vector<double> times(4000), positions(4000);
  for (int i = 0; i < 4000; ++i) times[i] = i, positions[i] = 13;
  Flv f;
  f.tag(FlvParser::SCRIPT_TAG, 0, onMetaData(times, positions));
  FlvMetaData m;
  std::string why;
  ASSERT_TRUE(FlvParser::readMetaData(f.bytes, m, &why)) << why;
  EXPECT_EQ(m.times, times);
}

TEST(FlvParser, FindsTheKeyframesOfAnEncodedFile) {
  // 2 s at 10 fps, a keyframe every 5 frames.
  const auto bytes = parlo::test::encodeVideo("flv", 64, 48, 10, 20, 5);
  ASSERT_FALSE(bytes.empty());
  FlvParser p(bytes);
  ASSERT_FALSE(p.failed());
  // Twenty frames with a keyframe at 0, 5, 10 and 15, which at 10 fps is every 0.5 s.
  ASSERT_EQ(p._tags().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(p._tags()[i]._time(), 0.5 * static_cast<double>(i), 0.001);
    // An offset points at the tag's first byte, its type, not at the frame data behind the header.
    EXPECT_EQ(bytes[static_cast<std::size_t>(p._tags()[i]._offset())], FlvParser::_VIDEO_TAG);
  }
}

}  // namespace
