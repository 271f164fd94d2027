// The file and folder builtins in scripts run by the zov program, on fixture folders: what
// the script prints, the files it leaves, and the messages of wrong arguments.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;

// Each test fills a fresh sandbox with fixture files, runs scripts through Printed and compares
// the text they print, then looks at the files left on disk where the builtin changes them.
// Printed expects a run to succeed, so scripts that must end with an error go through
// ExpectRunTimeError instead. The cases of a table share one sandbox and run in order, so a case
// must leave in place what later cases read.
void Touch(const ZovSandbox& sandbox, const std::string& name, const std::string& text = "") {
  std::ofstream(sandbox.folder() + "/" + name, std::ios::binary) << text;
}

// The drive type of a folder: a RAM disk (6) on tmpfs, else a fixed disk (3).
std::string FixedOrRamDisk(const std::string& folder) {
  // The struct keyword is required because statfs also names the function. The variable hides the
  // namespace alias fs inside this function. A folder that cannot be queried counts as a fixed
  // disk.
  struct statfs fs;
  return statfs(folder.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC ? "6" : "3";
}

// Drops the last two characters of the output, the line end after the printed value, so a script
// that prints an empty string gives "". Output shorter than two characters comes back whole. A
// nonzero exit code is reported with the script and the error log but does not stop the test,
// since ASSERT macros cannot be used in a function that returns a value.
std::string Printed(const ZovSandbox& sandbox, const std::string& script,
                    const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  ZovRun run = sandbox.RunText(script, environment);
  EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox.ErrorLog();
  return run.out.size() >= 2 ? run.out.substr(0, run.out.size() - 2) : run.out;
}

TEST(FileBuiltinsRun, DirlistMatchesWildcardsAndDropsDotFolders) {
  ZovSandbox sandbox;
  // Has to come before the Touch calls: an ofstream creates no folders, and Touch does not report
  // a file it could not open.
  fs::create_directory(sandbox.folder() + "/fixture");
  for (const char* name : {"a.txt", "b.TXT", "ab.txt", "c.doc", ".hidden.txt"}) Touch(sandbox, std::string("fixture/") + name);
  for (const char* folder : {"sub", "notes.txt", ".git"}) fs::create_directory(sandbox.folder() + "/fixture/" + folder);
  // The patterns ignore case, so SUB finds sub and *.txt finds b.TXT. A question mark stands for
  // one character, which leaves out ab.txt. Folders are listed with a trailing backslash. The
  // folder .git is dropped while the plain file .hidden.txt stays. A missing folder gives the same
  // empty tuple as a pattern without matches.
  struct Case {
    const char* pattern;
    const char* listed;
  } cases[] = {
      {"fixture\\*.txt", "(.hidden.txt, a.txt, ab.txt, b.TXT, notes.txt\\)"},
      {"fixture\\?.txt", "(a.txt, b.TXT)"},
      {"fixture\\*", "(.hidden.txt, a.txt, ab.txt, b.TXT, c.doc, notes.txt\\, sub\\)"},
      {"fixture\\SUB", "(sub\\)"},
      {"fixture\\nothing*", "()"},
      {"missing\\*.txt", "()"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Printed(sandbox, std::string("dirlist \"") + c.pattern + "\""), c.listed) << c.pattern;
}

TEST(FileBuiltinsRun, FailuresComeBackAsErrorNames) {
  ZovSandbox sandbox;
  // The cases with an existing source need this file: copying it into nofolder must fail because
  // of the target, and moving it onto itself must fail because the name is taken.
  Touch(sandbox, "a.txt", "abc");
  // These failures are ordinary results, so the run still exits with 0. Deleting a missing file
  // prints an empty string, but a missing folder in its path is an error. A missing file has size
  // 0 of type REF_RV, whereas the size of an existing empty file is an I64_RV, so the type tells
  // the two apart.
  struct Case {
    const char* script;
    const char* printed;
  } cases[] = {
      {"filecopy (\"copy.txt\", \"missing.txt\")", "ERROR_FILE_NOT_FOUND"},
      {"let copied = filecopy (\"copy.txt\", \"missing.txt\") in gle ()", "ERROR_FILE_NOT_FOUND"},
      {"filecopy (\"copy.txt\", \"nofolder\\a.txt\")", "ERROR_PATH_NOT_FOUND"},
      {"filecopy (\"nofolder\\copy.txt\", \"a.txt\")", "ERROR_PATH_NOT_FOUND"},
      {"movefile (\"missing.txt\", \"b.txt\")", "ERROR_FILE_NOT_FOUND"},
      {"movefile (\"a.txt\", \"a.txt\")", "ERROR_ALREADY_EXISTS"},
      {"filedelete \"missing.txt\"", ""},
      {"filedelete \"nofolder\\missing.txt\"", "ERROR_PATH_NOT_FOUND"},
      {"setcurdir \"nofolder\"", "ERROR_FILE_NOT_FOUND"},
      {"(filesize \"missing\", gettype (filesize \"missing\"), fileattributes \"missing\")", "(0, REF_RV, -1)"},
      {"(create_dir \"nofolder\\sub\", delete_dir \"missing\")", "(0, 0)"},
      {"shares ()", "ERROR_SERVICE_NOT_ACTIVE"},
      {"shares \"faraway\"", "ERROR_BAD_NETPATH"},
      {"servers ()", "ERROR_NO_BROWSER_SERVERS_FOUND"},
      {"netconnections ()", "()"},
      {"netfileclose 7", "ERROR_SERVICE_NOT_ACTIVE"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printed(sandbox, c.script), c.printed) << c.script;
}

TEST(FileBuiltinsRun, CopyMoveDeleteAndFoldersChangeTheFiles) {
  ZovSandbox sandbox;
  Touch(sandbox, "source.txt", "new text");
  // Removing write permission makes fileattributes answer 33, which is 32 plus the read-only bit
  // 1. The copy must answer 32, showing that the bit is not carried over.
  chmod((sandbox.folder() + "/source.txt").c_str(), 0444);
  Touch(sandbox, "empty.txt");
  std::string printed = Printed(sandbox,
                                "(filecopy (\"copy.txt\", \"source.txt\"), fileattributes \"copy.txt\", "
                                "fileattributes \"source.txt\", movefile (\"copy.txt\", \"moved.txt\"), "
                                "create_dir \"made\", create_dir \"made\", fileattributes \"made\", "
                                "filesize \"moved.txt\", gettype (filesize \"empty.txt\"), filesize \"empty.txt\", "
                                "filedelete \"empty.txt\", delete_dir \"made\")");
  // The items take effect from left to right, so the copy's attributes are read before it is
  // moved. The first create_dir answers 1 and the repeat 0, the folder's attribute is 16, and 8 is
  // the length of "new text".
  EXPECT_EQ(printed, "(, 32, 33, , 1, 0, 16, 8, I64_RV, 0, , 1)");
  EXPECT_EQ(ReadFile(sandbox.folder() + "/moved.txt"), "new text");
  EXPECT_FALSE(fs::exists(sandbox.folder() + "/copy.txt"));
  EXPECT_FALSE(fs::exists(sandbox.folder() + "/empty.txt"));
  EXPECT_FALSE(fs::exists(sandbox.folder() + "/made"));
}

TEST(FileBuiltinsRun, InstallfileCopiesUnlessTheTargetIsNewer) {
  ZovSandbox sandbox;
  auto now = fs::file_time_type::clock::now();
  Touch(sandbox, "release.txt", "release");
  Touch(sandbox, "older.txt", "older");
  Touch(sandbox, "newer.txt", "newer");
  // The times are set after all the writing, because a write would reset them. Both offsets start
  // from the same clock reading, so the targets lie exactly one hour either side of the release.
  fs::last_write_time(sandbox.folder() + "/older.txt", now - std::chrono::hours(1));
  fs::last_write_time(sandbox.folder() + "/newer.txt", now + std::chrono::hours(1));
  fs::last_write_time(sandbox.folder() + "/release.txt", now);
  std::string printed = Printed(sandbox,
                                "(installfile (\"older.txt\", \"release.txt\"), installfile (\"newer.txt\", "
                                "\"release.txt\"), installfile (\"absent.txt\", \"release.txt\"), "
                                "installfile (\"older.txt\", \"release.txt\"))");
  // The last item installs over older.txt a second time. It succeeds only if the first install did
  // not leave the target counting as newer than its source.
  EXPECT_EQ(printed, "(, NEWER_FILE_EXISTS, , )");
  EXPECT_EQ(ReadFile(sandbox.folder() + "/older.txt"), "release");
  EXPECT_EQ(ReadFile(sandbox.folder() + "/newer.txt"), "newer");
  EXPECT_EQ(ReadFile(sandbox.folder() + "/absent.txt"), "release");
}

TEST(FileBuiltinsRun, NamesFoldersAndDrivesReadBackInWindowsForm) {
  ZovSandbox sandbox;
  fs::create_directory(sandbox.folder() + "/c");
  std::string windows_folder = sandbox.folder();
  // getcurdir and getspecialpath answer with backslashes, so the expected path is converted the
  // same way.
  for (char& c : windows_folder)
    if (c == '/') c = '\\';
  // Drive C is a real folder and drive E points to one that is never created, which gives E the
  // drive type 1 and an empty last item in the getsystemdrives case.
  std::vector<std::pair<std::string, std::string>> environment = {
      {"TARVO_DRIVES", "C=" + sandbox.folder() + "/c;E=" + sandbox.folder() + "/missing"}};
  struct Case {
    std::string script;
    std::string printed;
  } cases[] = {
      {"getcurdir ()", windows_folder},
      {"(setcurdir \"C:\\\", getcurdir ())", "(, C:\\)"},
      {"getspecialpath 28", windows_folder + "\\data\\tarvo\\localappdata"},
      {"getspecialpath 38", "C:\\Program Files"},
      {"getspecialpath 12345", ""},
      {"filenametype \"C:\\docs\\report.txt\"", "(report.txt, txt, TXT File)"},
      {"filenametype \"C:\\docs.d\\\"", "(C:\\docs.d\\, , File)"},
      {"filenametype \"notes. old\"", "(notes. old, , File)"},
      {"let d = getsystemdrives 0 in (d 0 0, d 0 1, d 1)", "(C:\\, " + FixedOrRamDisk(sandbox.folder()) + ", (E:\\, 1, ))"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printed(sandbox, c.script, environment), c.printed) << c.script;
  // The test itself made only the folder c, so this one must have been created by the runs, which
  // name it through getspecialpath 38.
  EXPECT_TRUE(fs::is_directory(sandbox.folder() + "/c/Program Files"));
}

TEST(FileBuiltinsRun, WrongArgumentsEndTheRunWithTheBuiltinsMessage) {
  // A wrong number of items and a wrong item type give the same message, as the two filecopy cases
  // show.
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"filecopy \"a\"", "filecopy requires tuple of order 2 (string, string)"},
      {"filecopy (\"a\", 1)", "filecopy requires tuple of order 2 (string, string)"},
      {"movefile (\"a\", \"b\", \"c\")", "movefile requires tuple of order 2 (string, string)"},
      {"installfile 1", "installfile requires tuple of order 2 (string, string)"},
      {"filedelete 1", "filedelete requires string"},
      {"filenametype 1", "filenametype requires string"},
      {"dirlist (\"a\", 1)", "dirlist requires tuple or order 2 or 3, or string"},
      {"create_dir 1", "create_dir requires string"},
      {"delete_dir 1", "delete_dir requires string"},
      {"setcurdir 1", "setcurdir requires string"},
      {"getspecialpath \"a\"", "getspecialpath requires ref"},
      {"shares 1", "shares requires string or ()"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
