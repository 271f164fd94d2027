// devicecapabilities' list answers are read into an area of 8192 bytes: an answer that does
// not fit is refused whole instead of being cut or overrunning the area.
#include <gtest/gtest.h>

#include "platform/printer/capabilities.h"
#include "zov/builtins/device_capabilities.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

constexpr int32_t kPapers = 2, kPaperNames = 16;

platform::PrinterCapabilities WithPapers(size_t count) {
  platform::PrinterCapabilities printer;
  printer.papers.assign(count, platform::KnownPapers()[0]);
  return printer;
}

}  // namespace

TEST(DeviceCapabilities, AListBeyondTheAnswerAreaIsRefused) {
  struct Row {
    size_t papers;
    int32_t index;
    const char* start;
  } rows[] = {
      {128, kPaperNames, "(\"Letter\", \"Letter\""},  // 128 names of 64 bytes fill the area
      {129, kPaperNames, "(\"ERROR_INSUFFICIENT_BUFFER\")"},
      {4096, kPapers, "(1, 1"},  // 4096 numbers of 2 bytes
      {4097, kPapers, "(\"ERROR_INSUFFICIENT_BUFFER\")"},
  };
  for (const Row& row : rows) {
    std::string result = DescribeValue(CapabilityResult(WithPapers(row.papers), row.index));
    EXPECT_EQ(result.substr(0, std::string(row.start).size()), row.start) << row.papers << " papers, index " << row.index;
  }
}
