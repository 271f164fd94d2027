// A folder of its own, as the current folder, for tests of the report's database routines.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dbfiles/database.h"
#include "common/dbfiles/tests/testsupport.h"
#include "platform/processes/environment.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/system.h"

// Runs the report routines in a folder of their own as the current folder.
class ReportFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    RtFlags() = RuntimeFlags{};
  }
  void TearDown() override {
    RtCloseDb();
    RtFlags() = RuntimeFlags{};
    platform::SetEnvironmentVariable("btree", std::nullopt);
    std::filesystem::current_path(previous_);
  }

  // A new set of the variant, opened by the report.
  void OpenNew(dbfiles::Variant variant = dbfiles::Variant::Acc) {
    ASSERT_TRUE(CreateDatabase(".", variant));
    RtOpenDb();
  }

  // Appends a record of the size whose body bytes count up from the key; answers its address.
  uint32_t Append(uint32_t size, const char* text = "REC") {
    std::vector<uint8_t> record(size);
    for (uint32_t i = 0; i < size; ++i) record[i] = static_cast<uint8_t>(i * 7 + 1);
    Database& db = ReportDatabase();
    std::memcpy(db.entity, "HJ01", 4);
    MakeKey(db, record.data() + dbfiles::kKeyOffset, "09", text);
    record[dbfiles::kKeyOffset + dbfiles::kKeySize] = 'x';  // MakeKey's NUL
    return AppendRecord(db, record.data(), size, "09");
  }

  std::string Raw(uint64_t offset, uint32_t count, const char* name = "data.acc") {
    return ReadText(folder_ / name).substr(offset, count);
  }

  void Patch(uint64_t offset, const std::string& bytes, const char* name = "data.acc") {
    const int fd = open((folder_ / name).c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }

  TempFolder folder_;
  std::filesystem::path previous_;
};

