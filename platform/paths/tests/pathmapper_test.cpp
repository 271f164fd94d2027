/*
 * Checks PathMapper in both directions against a small tree in /tmp, and MapperFromSettings on
 * settings text alone. The fixture builds the tree and a mapper whose drives lie in it, because
 * stored case and missing programs can only be told from real files. Most tests are tables of
 * input and expected output. Refusals are checked by their last error as well.
 */
#include "platform/paths/pathmapper.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// The tree has names in mixed case, a program stored without ".exe" and one with it. "cc" beside
// "c" catches a folder comparison that looks only at leading characters.
class PathMapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvo-paths-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ + "/c/Docs");
    fs::create_directories(root_ + "/c/Program");
    fs::create_directories(root_ + "/cc");
    for (const char* file : {"/c/Docs/Report.TXT", "/c/Program/zov", "/c/Program/tool.exe", "/c/Docs/Caf\u00e9.txt"})
      std::ofstream(root_ + file) << "x";
  }
  void TearDown() override { fs::remove_all(root_); }

  PathMapper Mapper() const {
    // The trailing slash on C:'s folder and the lower-case 'd' are deliberate input: the tests
    // expect paths without a doubled slash, and "D:" in the Windows form.
    return PathMapper({{'C', root_ + "/c/"}, {'d', root_ + "/c/Docs"}}, {{"COM1", "/dev/ttyS7"}});
  }

  std::string root_;
};

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}
}  // namespace

TEST_F(PathMapperTest, MapsWindowsAndLinuxForms) {
  const std::string c = root_ + "/c";
  // Missing files and folders still map, in the case given. ".." stops at the root of a drive or
  // of the file system but is kept at the start of a relative path. Byte 0xC9 is a capital E acute
  // in Windows-1252 and must find the stored small letter; 0x80 is the euro sign.
  struct Case {
    const char* windows;
    std::string linux_path;
  } cases[] = {
      {"C:\\Docs\\Report.TXT", c + "/Docs/Report.TXT"},
      {"c:/docs/report.txt", c + "/Docs/Report.TXT"},
      {"C:\\DOCS\\missing.txt", c + "/Docs/missing.txt"},
      {"C:\\Docs\\CAF\xC9.TXT", c + "/Docs/Caf\u00e9.txt"},
      {"C:\\Docs\\Na\xEFve \x80.txt", c + "/Docs/Na\u00efve \u20ac.txt"},
      {"C:\\Nope\\Report.txt", c + "/Nope/Report.txt"},
      {"C:\\Docs\\Report.TXT. . ", c + "/Docs/Report.TXT"},
      {"C:\\Docs.\\\\Report.TXT", c + "/Docs/Report.TXT"},
      {"C:\\Docs\\..\\Docs\\.\\Report.TXT", c + "/Docs/Report.TXT"},
      {"C:\\..\\..\\Docs", c + "/Docs"},
      {"C:\\", c},
      {"d:\\report.txt", c + "/Docs/Report.TXT"},
      {"\\usr\\bin", "/usr/bin"},
      {"/usr/bin/", "/usr/bin"},
      {"\\..\\usr", "/usr"},
      {"Sub\\file.txt", "Sub/file.txt"},
      {"..\\up", "../up"},
      {".", "."},
      {"COM1", "/dev/ttyS7"},
      {"com1:", "/dev/ttyS7"},
      {"\\\\.\\COM1", "/dev/ttyS7"},
  };
  PathMapper mapper = Mapper();
  for (const Case& t : cases) {
    std::optional<std::string> mapped = mapper.Map(t.windows);
    // ASSERT ends the test here, before the empty optional would be read.
    ASSERT_TRUE(mapped) << t.windows;
    EXPECT_EQ(*mapped, t.linux_path) << t.windows;
  }
}

TEST_F(PathMapperTest, RefusesFormsWithTheirErrors) {
  // A port missing from the table is "file not found", while other device names are invalid names.
  // Only a server name gives the network error.
  struct Case {
    const char* path;
    uint32_t error;
  } cases[] = {
      {"", kErrorPathNotFound},
      {"\\\\server\\share\\file.txt", kErrorBadNetpath},
      {"//server/share", kErrorBadNetpath},
      {"\\\\?\\C:\\Docs", kErrorInvalidName},
      {"\\\\.\\PhysicalDrive0", kErrorInvalidName},
      {"\\\\.\\COM3", kErrorFileNotFound},
      {"COM2", kErrorFileNotFound},
      {"C:name.txt", kErrorInvalidName},
      {"C:", kErrorInvalidName},
      {"E:\\file.txt", kErrorPathNotFound},
      {"C:\\Docs\\CON", kErrorInvalidName},
      {"C:\\Docs\\nul.txt", kErrorInvalidName},
      {"lpt1", kErrorInvalidName},
      {"C:\\Docs\\...\\x", kErrorInvalidName},
      {"C:\\Docs\\report.txt:stream", kErrorInvalidName},
      {"C:\\Docs\\*.txt", kErrorInvalidName},
      {"C:\\Docs\\a|b", kErrorInvalidName},
  };
  PathMapper mapper = Mapper();
  for (const Case& t : cases) {
    // Cleared so that the error seen belongs to this call.
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(mapper.Map(t.path)) << t.path;
    EXPECT_EQ(GetLastError(), t.error) << t.path;
  }
}

TEST_F(PathMapperTest, ProgramPathDropsMissingExe) {
  const std::string program = root_ + "/c/Program";
  // The name as given wins when it exists, so tool.exe keeps its extension. When neither form
  // exists, as with none.exe, the path keeps ".exe".
  struct Case {
    const char* windows;
    std::string linux_path;
  } cases[] = {
      {"C:\\Program\\zov.exe", program + "/zov"},
      {"C:\\PROGRAM\\ZOV.EXE", program + "/zov"},
      {"C:\\Program\\tool.exe", program + "/tool.exe"},
      {"C:\\Program\\none.exe", program + "/none.exe"},
      {"C:\\Program\\zov", program + "/zov"},
  };
  PathMapper mapper = Mapper();
  // The "(refused)" text turns a refusal into a readable mismatch.
  for (const Case& t : cases) EXPECT_EQ(mapper.MapProgram(t.windows).value_or("(refused)"), t.linux_path) << t.windows;
}

TEST_F(PathMapperTest, HandsOutWindowsForm) {
  // Docs lies under both C: and D:, and the deeper folder wins, giving "D:\Report.TXT". The "cc"
  // path belongs to no drive and keeps the rooted form.
  struct Case {
    std::string linux_path;
    std::string windows;
  } cases[] = {
      {root_ + "/c/Program/zov", "C:\\Program\\zov"},
      {root_ + "/c", "C:\\"},
      {root_ + "/c/Docs/Report.TXT", "D:\\Report.TXT"},
      {root_ + "/cc/x", Backslashed(root_ + "/cc/x")},
      {"/usr/bin", "\\usr\\bin"},
      {root_ + "/c/Docs/Caf\u00e9.txt", "D:\\Caf\xE9.txt"},
  };
  PathMapper mapper = Mapper();
  for (const Case& t : cases) {
    EXPECT_EQ(mapper.ToWindows(t.linux_path), t.windows) << t.linux_path;
    // Only drive forms are mapped back: they must give the Linux path they came from.
    if (t.windows[1] == ':') {
      EXPECT_EQ(mapper.Map(t.windows).value_or(""), t.linux_path) << t.windows;
    }
  }
}

TEST(PathSettings, FileThenEnvironmentEntries) {
  // D: is set in the file and again by "d=/y", so the environment's value wins; C=/x replaces the
  // default. COM1 stands only in the file and stays. The comment line and the line without '=' add
  // nothing.
  PathMapper mapper = MapperFromSettings("# drives\nD: = /srv/d \nCOM1=/dev/ttyUSB0\nnot an entry\n",
                                         "C=/x;d=/y;com2=/dev/pts/4", "/default");
  EXPECT_EQ(mapper.Map("C:\\a").value_or(""), "/x/a");
  EXPECT_EQ(mapper.Map("D:\\a").value_or(""), "/y/a");
  EXPECT_EQ(mapper.Map("COM1").value_or(""), "/dev/ttyUSB0");
  EXPECT_EQ(mapper.Map("\\\\.\\COM2").value_or(""), "/dev/pts/4");
  EXPECT_EQ(MapperFromSettings("", "", "/default").Map("C:\\a").value_or(""), "/default/a");
}
