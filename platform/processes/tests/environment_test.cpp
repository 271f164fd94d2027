/*
 * Checks that variable names match whatever their case, both in the process environment and in a
 * separate block of NAME=value strings, and which last error a missing or refused name leaves.
 */
#include "platform/processes/environment.h"

#include <gtest/gtest.h>

#include "platform/base/lasterror.h"

using namespace platform;

TEST(Environment, NamesIgnoreCaseAndKeepTheirSpelling) {
  ASSERT_TRUE(SetEnvironmentVariable("TarvoProbe", "one"));
  EXPECT_EQ(GetEnvironmentVariable("TARVOPROBE").value_or(""), "one");
  ASSERT_TRUE(SetEnvironmentVariable("tarvoprobe", "two"));
  std::vector<std::string> block = EnvironmentBlock();
  // The second set changed the value under the first spelling.
  EXPECT_EQ(std::count(block.begin(), block.end(), "TarvoProbe=two"), 1);

  ASSERT_TRUE(SetEnvironmentVariable("TARVOPROBE", std::nullopt));
  EXPECT_FALSE(GetEnvironmentVariable("TarvoProbe"));
  EXPECT_EQ(GetLastError(), kErrorEnvvarNotFound);

  EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));
  EXPECT_FALSE(SetEnvironmentVariable("", "x"));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST(Environment, BlockEntryKeepsTheStoredSpelling) {
  std::vector<std::string> block{"Path=/bin", "HOME=/root"};
  SetInBlock(block, "PATH", "/usr/bin");
  SetInBlock(block, "NEW", "x=y");
  // PATH replaces Path in its place, while an unknown name goes to the end.
  EXPECT_EQ(block, (std::vector<std::string>{"Path=/usr/bin", "HOME=/root", "NEW=x=y"}));
}
