// Libraries opened at run time: functions by name from the first library that has them, and
// what failed when a library or a function is missing.
#include "rt/core/LoadedLibraries.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LoadedLibraries, BindsFunctionsByName) {
  rt::LoadedLibraries libs{"libm.so.6", "libc.so.6"};
  ASSERT_TRUE(libs.ok()) << libs.why();
  decltype(&std::strlen) length = nullptr;
  libs.bind(length, "strlen");  // in the second library
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);
  EXPECT_TRUE(libs.ok());
}

TEST(LoadedLibraries, SaysWhatIsMissing) {
  rt::LoadedLibraries none{"libc.so.6", "libparlo-no-such-library.so.0"};
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.why().find("libparlo-no-such-library.so.0"), std::string::npos) << none.why();
  EXPECT_EQ(none.symbol("strlen"), nullptr) << "nothing is used of a set that did not open whole";

  rt::LoadedLibraries libs{"libc.so.6"};
  void (*f)() = nullptr;
  libs.bind(f, "parlo_no_such_function");
  EXPECT_EQ(f, nullptr);
  EXPECT_FALSE(libs.ok());
  EXPECT_NE(libs.why().find("parlo_no_such_function"), std::string::npos) << libs.why();
  // The first fault is the one told.
  libs.bind(f, "parlo_another_one");
  EXPECT_EQ(libs.why().find("parlo_another_one"), std::string::npos) << libs.why();
}

}  // namespace
