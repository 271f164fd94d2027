// Opening targets with the desktop: addresses and plain documents go to xdg-open (a
// stand-in here that writes what it was given), programs and unknown schemes never do; a
// script's open verb hears what xdg-open made of it.
#include "platform/base/desktopfolder.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/processes/environment.h"
#include "platform/processes/shell_open.h"
#include "platform/testing/test_process.h"
#include "platform/threads/waitable.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Set up during static initialisation, before the tests run; the first test asserts that it
// worked.
const bool privateDesktop = platform::testing::UsePrivateDesktop();

// The stand-in opener goes first on PATH, before any thread starts.
const bool openerOnPath = [] {
  std::string path = std::string(std::getenv("TARVO_SOURCE")) + "/platform/processes/tests/opener:" + std::getenv("PATH");
  return setenv("PATH", path.c_str(), 1) == 0;
}();

std::string Opened() {
  // A missing file reads as empty text, so polling may begin before the opener has written
  // anything.
  std::ifstream file(DesktopFolder() + "/opened");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What the stand-in wrote once it wrote `lines` lines (it runs as a process of its own).
std::string WaitForOpened(size_t lines) {
  std::string text;
  // Gives up after 2000 looks and returns what is there, leaving it to the caller's checks to show
  // which line is missing.
  for (int i = 0; i < 2000; ++i) {
    text = Opened();
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    Sleep(10);
  }
  return text;
}

std::string MakeFile(const std::string& name, mode_t mode) {
  std::string path = DesktopFolder() + "/" + name;
  std::ofstream(path) << "x";
  // The umask can narrow the mode of a new file; chmod sets it exactly.
  chmod(path.c_str(), mode);
  return path;
}

}  // namespace

TEST(ShellOpen, OnlyAddressesAndPlainDocumentsAreOpened) {
  ASSERT_TRUE(privateDesktop && openerOnPath);
  std::string document = MakeFile("report.txt", 0600);
  struct Case {
    std::string target;
    bool opened;
    uint32_t error;
  };
  // Refusals come in two kinds: an unsupported scheme or an address without a host reads as a
  // missing file, while a line break, an executable, a launcher, a folder or an empty target is
  // denied.
  const Case cases[] = {
      {"https://example.test/a?b=1", true, 0},
      {"HTTP://example.test", true, 0},
      {"mailto:accounts@example.test", true, 0},
      {document, true, 0},
      {"ftp://example.test/x", false, kErrorFileNotFound},
      {"file:///bin/sh", false, kErrorFileNotFound},
      {"http://", false, kErrorFileNotFound},
      {"https://example.test/\nrm", false, kErrorAccessDenied},
      {MakeFile("run.sh", 0700), false, kErrorAccessDenied},
      {MakeFile("app.desktop", 0600), false, kErrorAccessDenied},
      {DesktopFolder(), false, kErrorAccessDenied},
      {"", false, kErrorAccessDenied},
  };
  size_t expected_lines = 0;
  for (const Case& c : cases) {
    // Cleared so that an error left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(ShellOpen(c.target), c.opened) << c.target;
    if (c.opened) ++expected_lines;
    else EXPECT_EQ(GetLastError(), c.error) << c.target;
  }
  // ShellOpen returns once the opener is started, so the openers may finish in any order; the
  // lines are searched for, not compared in sequence.
  std::string opened = WaitForOpened(expected_lines);
  for (const char* line : {"https://example.test/a?b=1\n", "HTTP://example.test\n", "mailto:accounts@example.test\n"})
    EXPECT_NE(opened.find(line), std::string::npos) << line;
  EXPECT_NE(opened.find(document + "\n"), std::string::npos);
  // Three addresses and one document; a refused target that got through would add a fifth line.
  EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 4);
}

TEST(ShellOpen, TheOpenVerbOfAScriptReadsXdgOpensVerdict) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/tarvo-shell-open-XXXXXX";
  const std::string scratch = mkdtemp(pattern);
  fs::create_directories(scratch + "/bin");
  // Created as Docs but opened as C:\docs, so the path handed over must carry the spelling on
  // disk.
  fs::create_directories(*MapPath("C:\\") + "/Docs");
  std::ofstream(*MapPath("C:\\") + "/Docs/report.txt") << "report";
  std::ofstream(scratch + "/notes.txt") << "notes";
  const std::string record = scratch + "/opened.txt";
  const std::string opener = scratch + "/bin/xdg-open";
  // Writes its id, its folder and its arguments, then ends with OPEN_STATUS or stays.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' $$ \"$(pwd -P)\" \"$@\" > \"$OPEN_RECORD\"\n"
                           "[ \"$OPEN_STATUS\" = stay ] && exec /bin/sleep 30\nexit \"$OPEN_STATUS\"\n";
  fs::permissions(opener, fs::perms::owner_all);
  const std::optional<std::string> path = GetEnvironmentVariable("PATH");
  // With only this folder on PATH, the script has to call sleep by its absolute path.
  SetEnvironmentVariable("PATH", scratch + "/bin");
  SetEnvironmentVariable("OPEN_RECORD", record);
  // Already free of symbolic links, as is the folder the script prints with pwd -P.
  const std::string here = fs::current_path();
  // Exit statuses 3 and 4 both become kShellNoAssociation, and an opener still running after the
  // short wait counts as opened. Where opened is empty, the opener must not have run at all:
  // bin/xdg-open exists, but is refused as an executable.
  struct Case {
    std::string target, folder, status;
    int32_t code;
    std::vector<std::string> opened;  // the folder and the argument xdg-open saw
  } cases[] = {
      {"C:\\docs\\report.txt", "", "0", kShellOpened, {here, *MapPath("C:\\") + "/Docs/report.txt"}},
      {"notes.txt", scratch, "0", kShellOpened, {scratch, scratch + "/notes.txt"}},
      {"https://example.test/a b", "", "0", kShellOpened, {here, "https://example.test/a b"}},
      {"notes.txt", scratch, "3", kShellNoAssociation, {scratch, scratch + "/notes.txt"}},
      {"notes.txt", scratch, "4", kShellNoAssociation, {scratch, scratch + "/notes.txt"}},
      {"notes.txt", scratch, "stay", kShellOpened, {scratch, scratch + "/notes.txt"}},
      {"missing.txt", scratch, "0", kErrorFileNotFound, {}},
      {"notes.txt", scratch + "/missing", "0", kErrorPathNotFound, {}},
      {"bin/xdg-open", scratch, "0", kErrorAccessDenied, {}},
  };
  for (const Case& c : cases) {
    // A record left by the case before would look like a run of the opener where none happened.
    fs::remove(record);
    SetEnvironmentVariable("OPEN_STATUS", c.status);
    EXPECT_EQ(ShellExecuteOpen(c.target, c.folder), c.code) << c.target << " " << c.status;
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty()) {
      // exec keeps the script's process id, so the recorded id is now that of sleep, which would
      // otherwise linger for 30 seconds.
      if (c.status == "stay") kill(std::stoi(lines[0]), SIGKILL);
      // The id differs from run to run, so it is dropped before comparing.
      lines.erase(lines.begin());
    }
    EXPECT_EQ(lines, c.opened) << c.target << " " << c.status;
  }
  // The script lies in the bin folder below, so this PATH holds no opener.
  SetEnvironmentVariable("PATH", scratch);
  EXPECT_EQ(ShellExecuteOpen("notes.txt", scratch), kShellNoAssociation) << "no xdg-open on PATH";
  SetEnvironmentVariable("PATH", path);
  fs::remove_all(scratch);
}
