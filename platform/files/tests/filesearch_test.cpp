/*
 * Runs folder searches over a small set of real files and compares the names found, their
 * attributes and the errors at the end or on failure. FindAll drives a search from Start through
 * Next to its end and gives the names as a set, so the order in which the folder lists them does
 * not matter.
 */
#include "platform/files/filesearch.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/base/lasterror.h"
#include "scratch.h"

using namespace platform;

namespace {
std::set<std::string> FindAll(const std::string& pattern) {
  std::set<std::string> names;
  FindData data;
  std::unique_ptr<FileSearch> search = FileSearch::Start(pattern, &data);
  if (!search) return names;
  // Start has already filled data with the first match, so the name is taken before Next is
  // called. The backslash marks folders, which lets one set check both name and kind.
  do names.insert(data.name + ((data.info.attributes & kAttributeDirectory) ? "\\" : ""));
  while (search->Next(&data));
  EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
  return names;
}
}  // namespace

TEST(FileSearch, ListsMatchesWithTheirInfo) {
  ScratchFolder scratch;
  scratch.Write("Report.TXT", "12345");
  scratch.Write("notes.txt", "");
  scratch.Write("image.png", "");
  std::filesystem::create_directory(scratch / "Sub.txt");
  scratch.Write("r\u00e9sum\u00e9.txt", "");

  using Names = std::set<std::string>;
  const std::string resume = "r\xE9sum\xE9.txt";  // as the programs spell it, in Windows-1252
  EXPECT_EQ(FindAll(scratch.path() + "\\*.txt"), (Names{"Report.TXT", "notes.txt", "Sub.txt\\", resume}));
  EXPECT_EQ(FindAll(scratch.path() + "/*"),
            (Names{".\\", "..\\", "Report.TXT", "notes.txt", "image.png", "Sub.txt\\", resume}));
  // In Windows-1252 the accented letter is one byte, so a single '?' covers it, and \xC9 is the
  // capital of \xE9.
  EXPECT_EQ(FindAll(scratch.path() + "/R\xC9SUM?.TXT"), (Names{resume}));
  EXPECT_EQ(FindAll(scratch.path() + "/report.txt"), (Names{"Report.TXT"}));

  FindData data;
  // The search object is gone after this statement; data keeps the first match.
  ASSERT_TRUE(FileSearch::Start(scratch.path() + "/REPORT.txt", &data));
  EXPECT_EQ(data.info.size, 5u);
  EXPECT_EQ(data.info.attributes, kAttributeArchive);
}

TEST(FileSearch, FailsWithWindowsErrors) {
  ScratchFolder scratch;
  FindData data;
  EXPECT_FALSE(FileSearch::Start(scratch.path() + "/*.none", &data));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(FileSearch::Start(scratch.path() + "/missing/*", &data));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}
