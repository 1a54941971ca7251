// JSON: types kept apart, order kept, failures reported instead of thrown.
#include <string>

#include "rt/data/Json.h"
#include "tests/support/TestSupport.h"

namespace {

// No accessor converts: the string \"1\" is not a number, nor the number 1 a string. A wrong type
// and a missing key both come back empty.
TEST(Json, NumbersStringsAndBooleansStayApart) {
  rt::JsonError err;
  auto v = rt::parseJson(R"({"z":1,"s":"1","t":true,"ts":"true","f":1.5,"big":12345678901234,"n":null,"a":[1]})",
                         &err);
  ASSERT_TRUE(v) << err.message;
  struct Case { const char* key; bool isString; bool isNumber; bool isBool; };
  const Case cases[] = {
      {"z", false, true, false}, {"s", true, false, false}, {"t", false, false, true}, {"ts", true, false, false},
      {"f", false, true, false}, {"n", false, false, false}, {"a", false, false, false}, {"missing", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(rt::jsonString(*v, c.key).has_value(), c.isString);
    EXPECT_EQ(rt::jsonNumber(*v, c.key).has_value(), c.isNumber);
    EXPECT_EQ(rt::jsonBool(*v, c.key).has_value(), c.isBool);
  }
  EXPECT_EQ(rt::jsonInteger(*v, "z"), 1);
  EXPECT_EQ(rt::jsonInteger(*v, "big"), 12345678901234);
  // 1.5 has no exact integer value, so the result is empty and not rounded.
  EXPECT_EQ(rt::jsonInteger(*v, "f"), std::nullopt);
  EXPECT_EQ(rt::jsonInteger(*v, "s"), std::nullopt);
  // The key exists but holds a number, so the fallback is used just as for a missing key.
  EXPECT_EQ(rt::jsonStringOr(*v, "z", "dflt"), "dflt");
  EXPECT_TRUE(rt::jsonArray(*v, "a"));
  EXPECT_FALSE(rt::jsonObject(*v, "a"));
  EXPECT_FALSE(rt::jsonString(rt::Json::array({1}), "s"));  // not an object
  // Written back, in the order read, with the types as they were.
  EXPECT_EQ(rt::jsonDump(*v), R"({"z":1,"s":"1","t":true,"ts":"true","f":1.5,"big":12345678901234,"n":null,"a":[1]})");
}

TEST(Json, BadTextIsAnErrorNotAThrow) {
  // Covers cut-off text, a trailing comma, single quotes, a byte that is not UTF-8, text after the
  // value and a leading zero.
  const char* cases[] = {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "tru", "\"\xff\"", "{\"a\":1} x", "01"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    rt::JsonError err;
    EXPECT_FALSE(rt::parseJson(text, &err));
    EXPECT_NE(err.code, 0);
    EXPECT_FALSE(err.message.empty());
  }
  // 100000 brackets are balanced and would be valid, so the refusal comes from the depth alone,
  // which has code 1.
  std::string deep(100000, '[');
  rt::JsonError err;
  EXPECT_FALSE(rt::parseJson(deep + std::string(100000, ']'), &err));
  EXPECT_EQ(err.code, 1);
  // The limit itself passes; options move it.
  EXPECT_TRUE(rt::parseJson(std::string(512, '[') + std::string(512, ']')));
  // A second { right after the first is also a syntax error, yet the code is 1: depth is judged
  // before syntax.
  EXPECT_FALSE(rt::parseJson(std::string(513, '{') , &err));
  EXPECT_EQ(err.code, 1);
  // Two objects and one array make three levels, over a limit of 2 and within a limit of 3.
  EXPECT_FALSE(rt::parseJson(R"({"a":{"b":[1]}})", &err, rt::JsonParseOptions{2}));
  EXPECT_TRUE(rt::parseJson(R"({"a":{"b":[1]}})", &err, rt::JsonParseOptions{3}));
  // Brackets inside strings do not count as nesting.
  EXPECT_TRUE(rt::parseJson("[\"" + std::string(1000, '[') + "\"]"));
}

TEST(Json, WritingInvalidUtf8DoesNotThrow) {
  // The byte 0xff never occurs in valid UTF-8. Only the survival of the \"a\" is checked, not how
  // the bad byte is written.
  rt::Json v = {{"k", std::string("a\xff" "b")}};
  EXPECT_NO_THROW(rt::jsonDump(v));
  EXPECT_NE(rt::jsonDump(v).find("a"), std::string::npos);
}

}  // namespace
