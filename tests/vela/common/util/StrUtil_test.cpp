#include "vela/common/util/StrUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/TestSupport.h"

using vela::Json;
using vela::StrUtil;

namespace {

struct IntCase { const char* text; int expected; };

// The default 99 is no case's converted value, so 99 means that the text was refused.
TEST(StrUtil, IntFromTextsUsesTheTextCheck) {
  const IntCase cases[] = {
      {"12", 12}, {"-7.9", -7}, {".5", 0}, {"5.", 5},   // numeric texts convert and truncate
      {"1.2.3", 99}, {"--1", 99}, {"1-2", 99}, {"-", 99}, {".", 99},  // pass the check, not numbers
      {" 12", 99}, {"+5", 99}, {"1e3", 99}, {"0x1F", 99}, {"5px", 99}, {"auto", 99}, {"", 99},
      {"2147483648", -2147483648}, {"4294967297", 1},  // wrap into the signed range
  };
  // The quotes keep an empty text or a leading space visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(StrUtil::nteInt(c.text, 99), c.expected) << '"' << c.text << '"';
}

TEST(StrUtil, IntFromOtherValues) {
  EXPECT_EQ(StrUtil::nteInt(Json(), 7), 7);                 // null
  EXPECT_EQ(StrUtil::nteInt(static_cast<const char*>(nullptr), 7), 7);
  EXPECT_EQ(StrUtil::nteInt(true, 7), 1);
  EXPECT_EQ(StrUtil::nteInt(Json(false), 7), 0);
  // NaN and infinity are numbers, not missing values, so they give 0 and not the default.
  EXPECT_EQ(StrUtil::nteInt(NAN, 7), 0);
  EXPECT_EQ(StrUtil::nteInt(INFINITY, 7), 0);
  // 2^31 wraps to the smallest int, written as a difference because 2147483648 itself does not fit
  // an int.
  EXPECT_EQ(StrUtil::nteInt(2147483648.0, 7), -2147483647 - 1);
  EXPECT_EQ(StrUtil::nteInt(-3.9, 7), -3);
  EXPECT_EQ(StrUtil::nteInt(Json::array({5}), 7), 5);      // text form "5"
  EXPECT_EQ(StrUtil::nteInt(Json::array({1, 2}), 7), 7);   // "1,2" is no number
  EXPECT_EQ(StrUtil::nteInt(Json("12"), 7), 12);
}

TEST(StrUtil, AttributesConvertThroughTheGeneralConversion) {
  pugi::xml_document doc;
  // A leading space, a plus sign and a hex prefix are all refused by nteInt for plain texts, but
  // attributes accept them.
  doc.load_string(R"(<a n=" +5" h="0x10" e="" bad="x" t="true"/>)");
  pugi::xml_node a = doc.first_child();
  EXPECT_EQ(StrUtil::nteInt(a.attribute("missing"), 3), 3);
  EXPECT_EQ(StrUtil::nteInt(a.attribute("n"), 3), 5);
  EXPECT_EQ(StrUtil::nteInt(a.attribute("h"), 3), 16);
  EXPECT_EQ(StrUtil::nteInt(a.attribute("bad"), 3), 3);
  EXPECT_EQ(StrUtil::nteString(a.attribute("missing"), "d"), "d");
  // An attribute that is present but empty counts as a value; only a missing one gives the
  // default.
  EXPECT_EQ(StrUtil::nteString(a.attribute("e"), "d"), "");
  EXPECT_TRUE(StrUtil::nteBool(a.attribute("t"), false));
  EXPECT_TRUE(StrUtil::nteBool(a.attribute("missing"), true));
}

TEST(StrUtil, UIntFloatBoolString) {
  EXPECT_EQ(StrUtil::nteUInt("-3", 4u), 4u);
  // The value would fit an unsigned int, yet it lies beyond the signed range and gives the
  // default, just like -3.
  EXPECT_EQ(StrUtil::nteUInt("2147483648", 4u), 4u);
  EXPECT_EQ(StrUtil::nteUInt("42", 4u), 42u);
  EXPECT_EQ(StrUtil::nteFloat("-", 1.5), 1.5);
  // Unlike nteInt, the float conversion passes NaN on.
  EXPECT_TRUE(std::isnan(StrUtil::nteFloat(NAN, 1.5)));
  EXPECT_EQ(StrUtil::nteFloat(false, 1.5), 0);
  EXPECT_EQ(StrUtil::nteFloat("-7.9", 0), -7.9);
  EXPECT_TRUE(StrUtil::nteBool("true", false));
  EXPECT_FALSE(StrUtil::nteBool("false", true));
  // None of these is the exact text "false", so a default of true stands.
  for (const char* t : {"TRUE", "1", "yes", " true", ""}) EXPECT_TRUE(StrUtil::nteBool(t, true)) << t;
  EXPECT_TRUE(StrUtil::nteBool(1, true));  // a number gives the default
  EXPECT_FALSE(StrUtil::nteBool(1, false));
  EXPECT_EQ(StrUtil::nteString(Json(), "d"), "d");
  EXPECT_EQ(StrUtil::nteString("", "d"), "");
  EXPECT_EQ(StrUtil::nteString(2, "d"), "2");
  EXPECT_EQ(StrUtil::nteString(1.5, "d"), "1.5");
  EXPECT_EQ(StrUtil::nteString(NAN, "d"), "NaN");
  // Number texts follow the JavaScript form: exponents start at 1e21 and below 0.000001, and 1e-7
  // has no padded exponent.
  EXPECT_EQ(StrUtil::nteString(1e21, "d"), "1e+21");
  EXPECT_EQ(StrUtil::nteString(0.000001, "d"), "0.000001");
  EXPECT_EQ(StrUtil::nteString(1e-7, "d"), "1e-7");
  EXPECT_EQ(StrUtil::nteString(Json::array({1, "a", 2.5}), "d"), "1,a,2.5");
  EXPECT_EQ(StrUtil::nteString(Json(true), "d"), "true");
}

TEST(StrUtil, EncodeUriKeepsReservedCharactersAndEncodesTheRest) {
  // The three bytes are one UTF-8 character, and each byte gets its own escape. Square brackets
  // are escaped too, though ? & = and # stay.
  EXPECT_EQ(StrUtil::encodeURI("http://h/a b/\xED\x95\x9C?x=1&y=[2]#f'(*)!"),
            "http://h/a%20b/%ED%95%9C?x=1&y=%5B2%5D#f'(*)!");
  // The explicit length of 3 is needed because the text starts with a zero byte, where a C string
  // would end.
  EXPECT_EQ(StrUtil::encodeURI(std::string_view("\0;%", 3)), "%00;%25");
}

TEST(StrUtil, Arrays) {
  // Empty text, 0, false and null all mean no elements, whereas 5 and true further down become
  // arrays of one.
  EXPECT_EQ(StrUtil::nteArray(""), Json::array());
  EXPECT_EQ(StrUtil::nteArray(Json(0)), Json::array());
  EXPECT_EQ(StrUtil::nteArray(Json(false)), Json::array());
  EXPECT_EQ(StrUtil::nteArray(Json()), Json::array());
  // A comma does not split a text; only a text that parses as a JSON array gives several elements.
  EXPECT_EQ(StrUtil::nteArray("a,b"), Json::array({"a,b"}));
  EXPECT_EQ(StrUtil::nteArray("[1,2]"), Json::array({1, 2}));
  EXPECT_EQ(StrUtil::nteArray("[1,2"), Json::array({"[1,2"}));
  EXPECT_EQ(StrUtil::nteArray("]x["), Json::array({"]x["}));
  EXPECT_TRUE(StrUtil::nteArray(R"({"a":[1]})").is_null());  // JSON, but no array
  Json arr = Json::array({3, 4});
  EXPECT_EQ(StrUtil::nteArray(arr), arr);
  EXPECT_EQ(StrUtil::nteArray(Json(5)), Json::array({5}));
  EXPECT_EQ(StrUtil::nteArray(Json(true)), Json::array({true}));
}

TEST(StrUtil, DeepArraysConvertWithoutExhaustingTheStack) {
  // Nested arrays join flat, null elements as empty texts.
  EXPECT_EQ(StrUtil::nteString(Json::parse("[1,[2,[]],null,[[3]]]"), ""), "1,2,,,3");
  // An array text nested beyond the JSON limit is no JSON: it stays one text.
  const std::string deepText = std::string(10000, '[') + "1" + std::string(10000, ']');
  EXPECT_EQ(StrUtil::nteArray(deepText), Json::array({deepText}));
  // A value nested 100,000 deep (built in memory) still converts through its text form.
  Json v = 7;
  for (int i = 0; i < 100000; ++i) {
    Json a = Json::array();
    // Moving v in both steps keeps a pass from copying everything nested so far.
    a.push_back(std::move(v));
    v = std::move(a);
  }
  EXPECT_EQ(StrUtil::nteString(v, ""), "7");
  EXPECT_EQ(StrUtil::nteInt(v, 3), 7);
}

TEST(StrUtil, TrimAndNumbers) {
  // E3 80 80 is the ideographic space U+3000, which is trimmed along with tabs and blanks; the
  // space inside stays.
  EXPECT_EQ(StrUtil::trim("\xE3\x80\x80\t a b \t\xE3\x80\x80"), "a b");
  EXPECT_EQ(StrUtil::trim("   "), "");
  // isNumber checks the characters only, so it accepts texts that toNumber below turns into NaN,
  // such as "1.2.3", and refuses "1e3", whose exponent form toNumber reads.
  EXPECT_TRUE(StrUtil::isNumber("1.2.3"));
  EXPECT_TRUE(StrUtil::isNumber("-"));
  EXPECT_FALSE(StrUtil::isNumber(""));
  EXPECT_FALSE(StrUtil::isNumber("1e3"));
  EXPECT_EQ(StrUtil::toNumber("  0x1F "), 31);
  EXPECT_EQ(StrUtil::toNumber(""), 0);
  EXPECT_TRUE(std::isnan(StrUtil::toNumber("1.2.3")));
  EXPECT_EQ(StrUtil::toNumber("-1.5e2"), -150);
}

// Decimal texts read to the double strtod gives, bit for bit, out of range and signs included.
TEST(StrUtil, DecimalsReadAsStrtodReadsThem) {
  const char* texts[] = {"0.1", "-0", "+5", ".5", "5.", "-.25e1", "0.30000000000000004", "9007199254740993",
                         "123456789012345678901234567890", "1.7976931348623157e308", "1e400", "-1e400", "1e-400",
                         "4.9e-324", "2.2250738585072011e-308", "000012.5000", " \t 2.5e+3 "};
  for (const char* t : texts) {
    const std::string trimmed = StrUtil::trim(t);
    const double want = std::strtod(trimmed.c_str(), nullptr), got = StrUtil::toNumber(t);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << t << ": " << got << " for " << want;
  }
  EXPECT_TRUE(std::signbit(StrUtil::toNumber("-0")));
  EXPECT_TRUE(std::isinf(StrUtil::toNumber("1e400")));
}

class StrUtilClock : public parlo::test::RuntimeTest {};

TEST_F(StrUtilClock, UniqueIdsIncreaseWithinOneMillisecond) {
  // Nothing advances the clock between these two calls, so the ids have to differ without its
  // help.
  std::string a = StrUtil::getUnic();
  std::string b = StrUtil::getUnic();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 8u);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_LT(a, b);  // same length base-36: text order is number order
  double n1 = StrUtil::getUnicNum();
  runtime->advance(50);
  double n2 = StrUtil::getUnicNum();
  EXPECT_GT(n2, n1);
}

TEST(StrUtil, Colors) {
  EXPECT_EQ(StrUtil::getColor("#FF0000"), 0xFF0000);
  EXPECT_EQ(StrUtil::getColor("0xff0000"), 0xFF0000);
  // Spaces are removed before the digits are read.
  EXPECT_EQ(StrUtil::getColor("12 34 56"), 0x123456);
  // Only the lower-case 0x prefix is taken. Unreadable text gives -1, while a null gives the
  // caller's default.
  EXPECT_EQ(StrUtil::getColor("0X12"), -1);
  // Eight digits go beyond the 24 bits of a colour.
  EXPECT_EQ(StrUtil::getColor("#FF00AA80"), -1);
  EXPECT_EQ(StrUtil::getColor(static_cast<const char*>(nullptr), 0xCCCCCC), 0xCCCCCC);
  EXPECT_EQ(StrUtil::getColor("-5"), -1);
  EXPECT_EQ(StrUtil::getColor("1.5"), -1);
  EXPECT_EQ(StrUtil::getColor("GG"), -1);
}

TEST(StrUtil, EncodeFileUrls) {
  // Only file URLs are changed. In those, spaces, square brackets and existing escapes stay as
  // they are, unlike with encodeURI.
  EXPECT_EQ(StrUtil::myEncodeURI("http://a/b c"), "http://a/b c");
  EXPECT_EQ(StrUtil::myEncodeURI("file:///a b/\xED\x95\x9C.mp3"), "file:///a b/%ED%95%9C.mp3");
  EXPECT_EQ(StrUtil::myEncodeURI("file:///a%20b"), "file:///a%20b");
  EXPECT_EQ(StrUtil::myEncodeURI("file:///a\"<|>[x]"), "file:///a%22%3C%7C%3E[x]");
}

TEST(StrUtil, FileExtensionOfTheLastPathSegment) {
  struct { const char* in; const char* ext; } cases[] = {
      {"a/b.c/d", ""},                 // the dot is in a folder name
      {"name", ""},
      {"", ""},
      {"x/Song.MP3", "MP3"},
      {"http://h/a.mp3?v=1.2", "mp3"},  // the query does not count
      {"http://h/a.png#frag.x", "png"},
      {"http://h/dir.v2/file?x=a.b", ""},
  };
  for (auto& c : cases) EXPECT_EQ(StrUtil::getFileExt(c.in), c.ext) << c.in;
}

TEST(StrUtil, SmallHelpers) {
  EXPECT_EQ(StrUtil::getColorStr(-5), "-5");
  // One above 0xFFFFFF gives "-1", while a negative value is printed as it is.
  EXPECT_EQ(StrUtil::getColorStr(0x1000000), "-1");
  // Leading zeros are not kept, so the text can be shorter than six digits.
  EXPECT_EQ(StrUtil::getColorStr(0x00ABCD), "abcd");
  EXPECT_EQ(StrUtil::toStringLen(7, 3), "007");
  EXPECT_TRUE(StrUtil::isInt(3));
  EXPECT_FALSE(StrUtil::isInt(3.2));
  EXPECT_EQ(StrUtil::getUnicUrl(""), "");
  EXPECT_EQ(StrUtil::getUnicUrl(" file:///x "), "file:///x");
  // Only the start is compared because the value after t= changes; the separator is & when the URL
  // already has a query and ? otherwise.
  EXPECT_EQ(StrUtil::getUnicUrl("http://h/p?a=1").find("http://h/p?a=1&t="), 0u);
  EXPECT_EQ(StrUtil::getUnicUrl("http://h/p").find("http://h/p?t="), 0u);
  Json target = Json::object({{"a", 1}});
  StrUtil::copyObj(Json::object({{"b", 2}}), target);
  EXPECT_EQ(target, Json::object({{"a", 1}, {"b", 2}}));
  EXPECT_TRUE(StrUtil::cloneObj(Json()).is_null());
}

}  // namespace

// Content's JSON texts are read with their nesting bounded: a text nested deeper than the
// bound (small in bytes, costly to walk) does not read.
TEST(StrUtil, ContentJsonHasBoundedNesting) {
  auto nested = [](int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
  // The limit itself still reads and one level more does not. Failure comes back as a discarded
  // value, which callers must test for.
  EXPECT_TRUE(vela::StrUtil::parseJson(nested(vela::StrUtil::MAX_JSON_DEPTH)).is_array());
  EXPECT_TRUE(vela::StrUtil::parseJson(nested(vela::StrUtil::MAX_JSON_DEPTH + 1)).is_discarded());
  EXPECT_TRUE(vela::StrUtil::parseJson(nested(100000)).is_discarded());
  EXPECT_TRUE(vela::StrUtil::parseJson("{\"a\":").is_discarded());
  EXPECT_EQ(vela::StrUtil::parseJson(R"({"a":[1,2]})")["a"].size(), 2u);
}
