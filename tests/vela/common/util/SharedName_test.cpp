#include "vela/common/util/SharedName.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using vela::SharedName;

namespace {

// One copy per name for the program, whichever thread asks and however many names come
// between (more than a thread remembers, so that some are asked again from the shared set).
TEST(SharedName, EachNameHasOneCopyForEveryThread) {
  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) names.push_back("shared-name-test-" + std::to_string(i));
  std::vector<const std::string*> here;
  for (const auto& n : names) here.push_back(&SharedName::intern(n));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(*here[i], names[i]);
    EXPECT_EQ(&SharedName::intern(names[i]), here[i]);
  }
  std::vector<const std::string*> there(names.size());
  std::thread t([&] {
    for (std::size_t i = names.size(); i-- > 0;) there[i] = &SharedName::intern(names[i]);
  });
  t.join();
  EXPECT_EQ(there, here);
  EXPECT_EQ(SharedName(names[3]), SharedName(std::string_view(names[3])));
  EXPECT_FALSE(SharedName(names[3]) == SharedName(names[4]));
  EXPECT_TRUE(SharedName().empty());
  EXPECT_EQ(&SharedName::intern(""), &SharedName().str());
}

}  // namespace
