// The report programs' own services of the common library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/procon.h"
#include "common/reportservices.h"
#include "platform/gdi/bitmap.h"
#include "platform/processes/environment.h"

namespace {

// 510 is the last code with a name and 511 the first one past it, so the pair fixes the table's
// upper end.
TEST(DeviceErrorName, NamesTheTableCodesAndOnlyThose) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {0, "NO_ERROR"},
      {209, "CD HAS BEEN MODIFIED IN CURRENT SESSION AND CONNOT BE BLANK"},
      {510, "FILE IS TOO SMALL TO BE COPIED DIRECTLY (USE STANDARD COPY ALGORITHM INSTEAD)"},
      {511, "UNDEFINED_ERROR_CODE"},
      {504, "UNDEFINED_ERROR_CODE"},  // the gap inside the 500s
      {-1, "UNDEFINED_ERROR_CODE"},
  };
  for (const Case& c : cases) EXPECT_STREQ(DeviceErrorName(c.code), c.name) << c.code;
}

TEST(SemSignal, AnswersTheCountBeforeTheRelease) {
  platform::Semaphore semaphore(0, 5);
  // The semaphore starts at 0 with a maximum of 5, so the first release answers 0 and the second
  // 1.
  EXPECT_EQ(SemSignal(&semaphore), 0);
  EXPECT_EQ(SemSignal(&semaphore), 1);
}

TEST(ReadHostName, GivesTheSystemsNameCutToTheBuffer) {
  char full[256];
  ASSERT_EQ(gethostname(full, sizeof full), 0);
  char name[256];
  ASSERT_EQ(ReadHostName(name, sizeof name), 0);
  EXPECT_STREQ(name, full);
  char small[3];
  // Filled with 'x' so that a zero in the last byte must have been written by the call.
  std::memset(small, 'x', sizeof small);
  ReadHostName(small, sizeof small);
  EXPECT_EQ(small[2], 0) << "a cut name still ends";
}

TEST(SetEnv, SetsAndRemovesAVariableOfTheChildrensEnvironment) {
  ASSERT_TRUE(SetEnv("ReportServicesProbe", "on"));
  // Asked for in lower case: the lookup ignores the case of the name.
  EXPECT_EQ(platform::GetEnvironmentVariable("reportservicesprobe").value_or(""), "on");
  // A null value removes the variable; an empty name, below, is refused.
  ASSERT_TRUE(SetEnv("ReportServicesProbe", nullptr));
  EXPECT_FALSE(platform::GetEnvironmentVariable("ReportServicesProbe").has_value());
  EXPECT_FALSE(SetEnv("", "x"));
}

TEST(CreateBMPFile, WritesABitmapThatReadsBack) {
  // The process id keeps test runs at the same time from sharing a file.
  std::string path = std::filesystem::temp_directory_path() / ("report-services-" + std::to_string(getpid()) + ".bmp");
  platform::Bitmap bitmap(3, 2, 0x0000FF);
  CreateBMPFile(path.c_str(), bitmap);
  platform::Bitmap back = platform::Bitmap::Load(path);
  // Removed before the first assertion, so a failure leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_FALSE(back.IsEmpty());
  EXPECT_EQ(back.width(), 3);
  EXPECT_EQ(back.height(), 2);
}

}  // namespace
