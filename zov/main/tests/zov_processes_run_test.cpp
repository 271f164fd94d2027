// Runs of scripts that start child interpreters, programs and documents, and that read and
// set their own process's environment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;

// The folder zov runs from, as it names itself (ends in a separator).
std::string ProgramFolder() { return fs::canonical(BuiltProgram("zov")).parent_path().string() + "/"; }

// Where the runs keep their tuple files, named pid<id>.etr after the parent's process id. This
// only forms the path.
std::string ZovFolder(const ZovSandbox& sandbox) { return sandbox.folder() + "/data/tarvo/localappdata/zov"; }

// Makes the folder ahead of a run, for tests that look at or plant a tuple file. The mode is set
// separately because create_directories leaves it to the umask; 0700 is also what a run gives the
// folder when it makes it itself.
void MakeZovFolder(const ZovSandbox& sandbox) {
  fs::create_directories(ZovFolder(sandbox));
  fs::permissions(ZovFolder(sandbox), fs::perms::owner_all);
}

// A script file with the execute bit set, which is what sets these programs apart from documents
// such as notes.txt.
std::string WriteProgram(const ZovSandbox& sandbox, const std::string& name, const std::string& text) {
  std::string path = sandbox.WriteScript(name, text);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// A script text of a string literal.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A child that writes its command line into F/command.txt and hands back what it was given,
// with 2 added. Its parent's id is the last word of its command line.
const char kReturningChild[] =
    "let w = whitesplit (command ()) in valof (select (output \"F/command.txt\"); command (); "
    "etrreturn (etrarg (s2r (w (order w - 1))) aug 2))";

// The search goes on after each inserted folder, whose own name may end in "F".
std::string Substitute(std::string text, const std::string& folder) {
  // Only the F is replaced; its slash stays. With the folder "/tmp/F", "F/a" becomes "/tmp/F/a"
  // and the search resumes at index 6, the slash, so the inserted "F/" is not found again.
  for (size_t at = 0; (at = text.find("F/", at)) != std::string::npos; at += folder.size()) text.replace(at, 1, folder);
  return text;
}

// The tuple goes to the child and the result comes back through the file named after the parent's
// id. The child takes (1, "x"), adds 2 and returns it, so the parent prints ((1, x, 2), id).
TEST(ZovChildren, AChildTakesTheTupleAndHandsItsResultBack) {
  ZovSandbox sandbox;
  std::string child = sandbox.WriteScript("child.zov", Substitute(kReturningChild, sandbox.folder()));
  ZovRun run = sandbox.RunText("(zov (" + Quoted(child + " 5 abc") + ", 0, (1, \"x\")), processid ())");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string prefix = "((1, x, 2), ";
  ASSERT_EQ(run.out.substr(0, prefix.size()), prefix) << run.out;
  // The id is the text between the prefix and the next parenthesis: "((1, x, 2), 4321)" gives
  // "4321".
  std::string parent = run.out.substr(prefix.size(), run.out.find(')', prefix.size()) - prefix.size());
  // The child sees its program as zov.exe, then its own words, then the parent's id that zov
  // added. The text has no line end, because etrreturn ends the child at once.
  EXPECT_EQ(ReadFile(sandbox.folder() + "/command.txt"), ProgramFolder() + "zov.exe " + child + " 5 abc " + parent);
  // The parent has taken the child's result, so no tuple file is left behind.
  EXPECT_FALSE(fs::exists(ZovFolder(sandbox) + "/pid" + parent + ".etr"));
  struct stat folder;
  ASSERT_EQ(stat(ZovFolder(sandbox).c_str(), &folder), 0);
  // No test code made this folder; the run did, open to its owner alone.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The first child leaves the tuple where it is, and the parent reads its own (1, x) back. The
// second takes it and returns nothing, so the parent finds no file and gets ().
TEST(ZovChildren, WhatTheParentGetsDependsOnWhatTheChildDid) {
  // The children end with terminate: a child's own output would reach the same standard output.
  struct Case {
    const char* child;
    const char* printed;
  } cases[] = {
      {"terminate 0", "(1, x)"},
      {"let w = whitesplit (command ()) in let t = etrarg (s2r (w (order w - 1))) in terminate 0", "()"},
  };
  for (const Case& c : cases) {
    // A fresh sandbox for each case, so that no tuple file of the case before can be read.
    ZovSandbox sandbox;
    std::string child = sandbox.WriteScript("child.zov", c.child);
    ZovRun run = sandbox.RunText("zov (" + Quoted(child) + ", 0, (1, \"x\"))");
    EXPECT_EQ(run.exitCode, 0) << c.child << "\n" << run.err;
    EXPECT_EQ(run.out, std::string(c.printed) + "\r\n") << c.child;
  }
}

// With no parent id on the command line, the tuple goes to pid0.etr. Reading it takes the file
// away, so the second etrarg 0 gives ().
TEST(ZovChildren, AReturnWithoutAnArgumentGoesToParentZeroAndIsReadBackOnce) {
  ZovSandbox sandbox;
  MakeZovFolder(sandbox);
  ZovRun returned = sandbox.RunText("etrreturn (7, \"y\")");
  EXPECT_EQ(returned.exitCode, 0) << returned.err;
  EXPECT_EQ(returned.out, "") << "the run ends at once, printing nothing";
  struct stat file;
  ASSERT_EQ(stat((ZovFolder(sandbox) + "/pid0.etr").c_str(), &file), 0);
  // The mask leaves the permission bits: the owner alone may read and write the tuple.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(sandbox.RunText("etrarg 0").out, "(7, y)\r\n");
  EXPECT_EQ(sandbox.RunText("etrarg 0").out, "()\r\n") << "the file was taken";
}

// Covers both directions: etrarg must not read through a link in the tuple file's place, and
// etrreturn must not write through one.
TEST(ZovChildren, TheTupleFileIsNeverReachedThroughALink) {
  ZovSandbox sandbox;
  MakeZovFolder(sandbox);
  const std::string link = ZovFolder(sandbox) + "/pid0.etr";
  const std::string elsewhere = sandbox.folder() + "/elsewhere.etr";
  // A link to a good image is no tuple file: it is left alone and reads as missing.
  ASSERT_EQ(sandbox.RunText("etrreturn (7, \"y\")").exitCode, 0);
  // The image was made by a real run and is only moved, so nothing but the link can be the reason
  // that it is not read.
  fs::rename(link, elsewhere);
  fs::create_symlink(elsewhere, link);
  EXPECT_EQ(sandbox.RunText("etrarg 0").out, "()\r\n");
  EXPECT_TRUE(fs::is_symlink(link));
  // A new image replaces the link instead of writing through it.
  const std::string before = ReadFile(elsewhere);
  // This tuple differs from the one in the moved file, so a write through the link would change
  // the bytes compared next.
  ASSERT_EQ(sandbox.RunText("etrreturn (1, 2, 3)").exitCode, 0);
  EXPECT_EQ(ReadFile(elsewhere), before);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(sandbox.RunText("etrarg 0").out, "(1, 2, 3)\r\n");
}

// A file too short or with a wrong checksum gives its message as the result, and an empty file
// counts as missing. In all three cases the file is gone afterwards.
TEST(ZovChildren, ADamagedTupleFileGivesItsFailureAndAForeignOneReadsAsMissing) {
  ZovSandbox sandbox;
  MakeZovFolder(sandbox);
  const std::string file = ZovFolder(sandbox) + "/pid0.etr";
  ASSERT_EQ(sandbox.RunText("etrreturn (7, \"y\")").exitCode, 0);
  const std::string image = ReadFile(file);
  std::string flipped = image;
  // One bit of the last byte is turned. The length stays right, so the image passes the size test
  // and fails at the checksum.
  flipped.back() ^= 1;
  struct Case {
    std::string bytes;
    std::string printed;
  } cases[] = {
      {image.substr(0, 5), "TupleFromETR size < 12"},
      {flipped, "TupleFromETR checksum failure"},
      {"", "()"},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << c.bytes;
    EXPECT_EQ(sandbox.RunText("etrarg 0").out, c.printed + "\r\n") << c.printed;
    EXPECT_FALSE(fs::exists(file)) << c.printed;
  }
  // Another user's file is left alone, unread.
  std::ofstream(file, std::ios::binary) << image;
  // Only root may change a file's owner; for other users the test ends here as skipped. Root could
  // open the file whoever owns it, so the () that follows comes from a check of the owner and not
  // from a denied read.
  if (chown(file.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "only root can give the file away";
  EXPECT_EQ(sandbox.RunText("etrarg 0").out, "()\r\n");
  EXPECT_TRUE(fs::exists(file));
}

// The child only sleeps and does not call etrarg, so its tuple stays untaken. spawn gives up
// waiting after five seconds and the script goes on to print the child's id.
TEST(ZovChildren, SpawnGoesOnAfterFiveSecondsWhenTheChildNeverTakesItsTuple) {
  ZovSandbox sandbox;
  std::string child = sandbox.WriteScript("lingering.zov", "sleep 60000");
  auto start = std::chrono::steady_clock::now();
  ZovRun run = sandbox.RunText("valof (spawn (" + Quoted(child) + ", 0, (1, 2)); res lastpid ())");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  pid_t pid = std::stoi(run.out);
  // Linux lists a process's arguments here, each ended by a NUL. They must be read before the
  // kill, while the process still has them.
  std::vector<std::string> words = SplitAtNuls(ReadFile("/proc/" + std::to_string(pid) + "/cmdline"));
  // The child would sleep on for most of a minute after the test.
  kill(pid, SIGKILL);
  // The program, the script and the parent's id that zov adds.
  ASSERT_EQ(words.size(), 3u) << "lastpid is the child that still runs: " << run.out;
  EXPECT_EQ(words[1], child);
  // The lower bound leaves a little room for timing. The upper one allows for a slow machine but
  // stays well under the child's 60 seconds, so a spawn that waited for the child's end would
  // fail.
  EXPECT_GE(seconds, 4.9);
  EXPECT_LT(seconds, 30.0);
}

// The reasons come back as the builtin's result, so the script itself still ends with 0.
TEST(ZovPrograms, RunResultGivesTheExitCodeOrWhyThereIsNone) {
  ZovSandbox sandbox;
  WriteProgram(sandbox, "exit3", "#!/bin/sh\nexit 3\n");
  // Runs long enough to be still going when a wait of 0 is over; the result is then 259 in place
  // of an exit code.
  WriteProgram(sandbox, "sleeper", "#!/bin/sh\nsleep 2\n");
  // Written without the execute bit, so it is found but cannot be started. It gives the same
  // answer as a name that does not exist.
  sandbox.WriteScript("notes.txt", "not a program");
  std::string terminating = sandbox.WriteScript("terminating.zov", "terminate 7");
  // An exit status on Linux keeps only 8 bits, so -2 would ordinarily read as 254. Here -2 itself
  // must come back.
  std::string negative = sandbox.WriteScript("negative.zov", "terminate (-2)");
  const std::string zov = BuiltProgram("zov");
  struct Case {
    std::string script;
    std::string printed;
  } cases[] = {
      {"runresult (\"exit3\", \"\", -1)", "3"},
      {"runresult (\"exit3\", \"\")", "3"},
      {"runresult (\"sleeper\", \"\", 0)", "259"},
      {"runresult (\"notes.txt\", \"\", -1)", "NOT EXE FILE"},
      {"runresult (\"no_such_program_anywhere\", \"\", -1)", "NOT EXE FILE"},
      {"runresult (" + Quoted(zov + " " + terminating) + ", \"\", -1)", "7"},
      {"runresult (" + Quoted(zov + " " + negative) + ", \"\", -1)", "-2"},
      {"runresult (\"exit3\", \"no such folder\", -1)", "ERROR_DIRECTORY"},
  };
  for (const Case& c : cases) {
    ZovRun run = sandbox.RunText(c.script);
    EXPECT_EQ(run.exitCode, 0) << c.script << "\n" << run.err;
    EXPECT_EQ(run.out, c.printed + "\r\n") << c.script;
  }
}

// The child writes its process id and its startup values to a file, and the parent prints lastpid.
// The two ids must agree, and the place must be the one given to run, or four zeros when none is
// given.
TEST(ZovPrograms, RunStartsTheProgramAtTheGivenPlaceAndRecordsItsId) {
  ZovSandbox sandbox;
  std::string child = sandbox.WriteScript(
      "startup.zov",
      Substitute("valof (select (output \"F/startup.txt\"); (processid (), startup ()))", sandbox.folder()));
  fs::create_directory(sandbox.folder() + "/my tools");
  // A link in a folder with a blank in its name. The second command needs its double quotes, or
  // the program's name would end at the blank. The target is made absolute, since a relative one
  // would be looked up from the link's own folder.
  fs::create_symlink(fs::canonical(BuiltProgram("zov")), sandbox.folder() + "/my tools/zov");
  struct Case {
    std::string command;
    std::string rest;  // run's elements after the wait
    std::string startup;
  } cases[] = {
      {BuiltProgram("zov") + " " + child, ", 0, 1200, 2400, 6000, 3600", "(1200, 2400, 6000, 3600)"},
      {"\"" + sandbox.folder() + "/my tools/zov\" " + child, "", "(0, 0, 0, 0)"},
  };
  for (const Case& c : cases) {
    ZovRun run = sandbox.RunText("valof (run ('" + c.command + "', \"\", -1" + c.rest + "); res lastpid ())");
    ASSERT_EQ(run.exitCode, 0) << c.command << "\n" << run.err;
    // Cuts off the line end, leaving the bare id.
    std::string printed = run.out.substr(0, run.out.find('\r'));
    // With the id 4321 and no place given, the file holds "(4321, (0, 0, 0, 0))" and a line end.
    // The wait of -1 lets the child finish before the file is read.
    EXPECT_EQ(ReadFile(sandbox.folder() + "/startup.txt"), "(" + printed + ", " + c.startup + ")\r\n") << c.command;
  }
}

// The script reads the child's file right after the start returns, so a start that did not wait
// would find it missing or incomplete. runwxy passes a position but no size, hence its last two
// zeros.
TEST(ZovPrograms, TheWaitingStartsWaitAsLongAsTheyAreTold) {
  ZovSandbox sandbox;
  const std::string zov = BuiltProgram("zov");
  std::string child = sandbox.WriteScript(
      "startup.zov", Substitute("valof (select (output \"F/startup.txt\"); startup ())", sandbox.folder()));
  struct Case {
    std::string start;
    std::string startup;
  } cases[] = {
      {"runwait ('" + zov + " " + child + "', 1)", "(0, 0, 0, 0)"},
      {"runtimeout ('" + zov + " " + child + "', 1, 60000)", "(0, 0, 0, 0)"},
      {"runwxy ('" + zov + " " + child + "', 60000, 1200, 2400)", "(1200, 2400, 0, 0)"},
  };
  for (const Case& c : cases) {
    // Otherwise a case could pass on the file that the case before it left.
    fs::remove(sandbox.folder() + "/startup.txt");
    std::string script = "valof (" + c.start + "; res lin (input \"F/startup.txt\"))";
    ZovRun run = sandbox.RunText(Substitute(script, sandbox.folder()));
    EXPECT_EQ(run.exitCode, 0) << c.start << "\n" << run.err;
    EXPECT_EQ(run.out, c.startup + "\r\n") << c.start;
  }
  // A program that outlasts the time given is left running.
  WriteProgram(sandbox, "lingering", "#!/bin/sh\necho $$ > pid.txt\nexec /bin/sleep 60\n");
  auto start = std::chrono::steady_clock::now();
  // The program would run for 60 seconds; the call must come back long before that.
  ZovRun run = sandbox.RunText("runtimeout ('lingering', 1, 200)");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // exec keeps the process id, so the id the shell wrote is now that of sleep.
  pid_t pid = std::stoi(ReadFile(sandbox.folder() + "/pid.txt"));
  // kill gives 0 only if the process exists, so this both checks that it was left running and ends
  // it.
  EXPECT_EQ(kill(pid, SIGKILL), 0) << "still running";
  EXPECT_LT(seconds, 30.0);
}

// Three runs: a value set, a value set and then removed with an empty string, and a value that is
// too long. In the first two, a child also writes what it sees between brackets, "[1]" and then
// "[]".
TEST(ZovPrograms, ChildrenSeeTheVariablesTheScriptSet) {
  ZovSandbox sandbox;
  std::string child = sandbox.WriteScript(
      "env.zov", Substitute("valof (select (output \"F/seen.txt\"); \"[\"; envvar \"X\"; \"]\")", sandbox.folder()));
  // At 256 characters the value is not taken: the variable reads back with length 0.
  std::string long_value(256, 'v');
  // The wait of -1 makes the child's file complete before the test reads it.
  const std::string run_child = "run (" + Quoted(BuiltProgram("zov") + " " + child) + ", \"\", -1)";
  // Set as "X" and read as "x": the script's lookup ignores case.
  ZovRun set = sandbox.RunText("valof (setenvvar (\"X\", \"1\"); " + run_child + "; res envvar \"x\")");
  EXPECT_EQ(set.out, "1\r\n") << set.err;
  EXPECT_EQ(ReadFile(sandbox.folder() + "/seen.txt"), "[1]\r\n");
  ZovRun removed = sandbox.RunText("valof (setenvvar (\"X\", \"1\"); setenvvar (\"X\", \"\"); " + run_child +
                                   "; res (\"[\", envvar \"X\", \"]\"))");
  // The middle element is the empty text of the removed variable, so two separators stand side by
  // side.
  EXPECT_EQ(removed.out, "([, , ])\r\n") << removed.err;
  EXPECT_EQ(ReadFile(sandbox.folder() + "/seen.txt"), "[]\r\n");
  ZovRun too_long = sandbox.RunText("valof (setenvvar (\"X\", " + Quoted(long_value) + "); res length (envvar \"X\"))");
  EXPECT_EQ(too_long.out, "0\r\n") << too_long.err;
}

// Each case chooses its PATH, a folder with just the recording xdg-open or an empty one. Failures
// are printed as the builtin's result and the run still ends with 0.
TEST(ZovPrograms, DocumentsGoToXdgOpenAndWhatLinuxLacksIsNotSupported) {
  ZovSandbox sandbox;
  sandbox.WriteScript("notes.txt", "a document");
  fs::create_directories(sandbox.folder() + "/bin");
  fs::create_directories(sandbox.folder() + "/empty");
  const std::string record = sandbox.folder() + "/opened.txt";
  // printf joins its arguments with nothing between or after them, so a record equal to one path
  // or address shows that no other argument was passed. The script needs nothing from the PATH:
  // its shell is named in full and printf is built into it.
  WriteProgram(sandbox, "bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$@\" > \"" + record + "\"\n");
  const std::string with_opener = sandbox.folder() + "/bin";
  const std::string without = sandbox.folder() + "/empty";
  struct Case {
    std::string script;
    std::string path;
    std::string printed;
    std::string opened;
  } cases[] = {
      {"run (\"notes.txt\", \"\", 0)", with_opener, "", sandbox.folder() + "/notes.txt"},
      {"shellexecute (\"open\", \"notes.txt\", \"\", \"\", 1)", with_opener, "", sandbox.folder() + "/notes.txt"},
      {"shellexecute (\"\", \"https://example.com/\", \"\", \"\", 1)", with_opener, "", "https://example.com/"},
      {"shellexecute (\"print\", \"notes.txt\", \"\", \"\", 1)", with_opener,
       "No application associated with this file type", ""},
      {"run (\"notes.txt\", \"\", 0)", without, "No application associated with this file type", ""},
      {"run (\"missing.txt\", \"\", 0)", with_opener, "ERROR_FILE_NOT_FOUND", ""},
      {"runelevated (\"prog\", \"\", \"\")", with_opener, "ERROR_NOT_SUPPORTED", ""},
      {"createservice (\"s\", \"S\", \"prog\", \"d\")", with_opener, "ERROR_NOT_SUPPORTED", ""},
      {"createservice (\"s\", \"S\", \"\", \"d\")", with_opener, "ERROR_NOT_SUPPORTED", ""},
  };
  for (const Case& c : cases) {
    // The cases that must open nothing expect an empty record, so an earlier one may not linger.
    fs::remove(record);
    ZovRun run = sandbox.RunText(c.script, {{"PATH", c.path}});
    EXPECT_EQ(run.exitCode, 0) << c.script << "\n" << run.err;
    EXPECT_EQ(run.out, c.printed + "\r\n") << c.script;
    EXPECT_EQ(ReadFile(record), c.opened) << c.script;
  }
}

// The parameters '"b c" d' must arrive as two arguments, "b c" and "d". The program writes its
// folder and then each argument, with a bar after each, so the record ends in "|b c|d|".
TEST(ZovPrograms, ShellExecuteStartsAProgramWithItsParametersInTheFolder) {
  ZovSandbox sandbox;
  fs::create_directories(sandbox.folder() + "/work");
  const std::string record = sandbox.folder() + "/args.txt";
  // The record appears whole, so that a reader never sees it half written.
  std::string program = WriteProgram(
      sandbox, "recorder", "#!/bin/sh\nprintf '%s|' \"$(pwd)\" \"$@\" > \"" + record + ".part\"\nmv \"" + record +
                               ".part\" \"" + record + "\"\n");
  struct Case {
    std::string folder;
    std::string printed;
    std::string recorded;
  } cases[] = {
      {sandbox.folder() + "/work", "", fs::canonical(sandbox.folder() + "/work").string() + "|b c|d|"},
      {sandbox.folder() + "/no such folder", "ERROR_DIRECTORY", ""},
  };
  for (const Case& c : cases) {
    fs::remove(record);
    ZovRun run = sandbox.RunText("shellexecute (\"open\", " + Quoted(program) + ", '\"b c\" d', " + Quoted(c.folder) +
                                 ", 1)");
    EXPECT_EQ(run.out, c.printed + "\r\n") << c.folder << "\n" << run.err;
    // The program is not waited for: its record comes when it comes.
    for (int i = 0; i < 3000 && !c.recorded.empty() && !fs::exists(record); ++i) usleep(10000);
    // The loop above gives up after 3000 pauses of 10 ms, 30 seconds. A case that expects no
    // record skips the loop.
    EXPECT_EQ(ReadFile(record), c.recorded) << c.folder;
  }
}

// Besides wrong types, this covers starts that fail: runwait and runaswait end the run with the
// command and the reason, where run and runresult hand the reason back as a value.
TEST(ZovPrograms, WrongOperandsEndTheRun) {
  struct Case {
    const char* script;
    // Positions in these messages count from 0: the third element of ("a", "", "0") is "position
    // 2".
    const char* message;
  } cases[] = {
      {"terminate \"x\"", "terminate requires ref, 1 ref"},
      {"terminate 2.0", "terminate requires ref, 1 ref"},
      {"setenvvar \"X\"", "setenvvar expects a tuple"},
      {"setenvvar (() aug \"X\")", "setenvvar expects a tuple"},
      {"setenvvar (1, \"a\")", "first element not a string"},
      {"setenvvar (\"X\", 1)", "second element not a string"},
      {"envvar 1", "envvar expects a string"},
      {"sleep \"x\"", "sleep requires ref rv"},
      {"run (\"a\", \"\")", "run needs 2 strings & 1 or 2 ref"},
      {"run (\"a\", \"\", 0, \"x\")", "run needs 2 strings & 1 or 2 ref"},
      {"run (\"a\", \"\", 0, 1, 2, 3, 4, 5.0)", "run needs 2 strings & 1 or 2 ref"},
      {"run (\"a\", 1, 0)", "run requires 2-tuple of 2 strings"},
      {"run (\"a\", \"\", \"0\")", "run position 2 must be a ref"},
      {"runresult \"a\"", "runresult requires 2-tuple of 2 strings"},
      {"runresult (\"a\", 1, 0)", "runresult requires 2-tuple of 2 strings"},
      {"runwait (\"no_such_program_anywhere\", 1)", "runwait no_such_program_anywhere failed ERROR_FILE_NOT_FOUND"},
      {"runaswait (\"prog\", \"-x\")", "runaswait prog -x failed ERROR_NOT_SUPPORTED"},
      {"runaswait \"prog\"", "runaswait requires tuple of order 2 (string, string)"},
      {"shellexecute (\"open\", \"a\", \"\", \"\")",
       "shellexecute requires a 5-tuple (verb, file, params, directory, show)"},
      {"shellexecute (\"open\", \"a\", \"\", \"\", \"1\")", "shellexecute invalid parameter type"},
  };
  // Each script gets its own check, because the first error ends a run.
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
