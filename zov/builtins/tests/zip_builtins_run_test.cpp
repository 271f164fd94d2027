// The zip builtins in scripts run by the zov program: the archives they write are read back
// with python3's zipfile, and archives python3 wrote are extracted, hostile ones among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

namespace fs = std::filesystem;

// Bytes that compress, but not to nothing: counting text with a pseudo-random byte mixed in.
std::string SampleBytes(size_t size) {
  // The same size gives the same bytes on each run, because the generator starts from a fixed
  // state.
  std::string bytes;
  bytes.reserve(size);
  uint32_t state = 12345;
  for (size_t line = 0; bytes.size() < size; ++line) {
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The byte mixed into the
    // text is taken from the top eight bits of the state.
    state = state * 1103515245 + 12345;
    bytes += "record " + std::to_string(line) + " " + static_cast<char>(state >> 24) + "\n";
  }
  // The loop stops after a whole line and may overshoot, so the last line is cut to reach the
  // exact size.
  bytes.resize(size);
  return bytes;
}

// Makes the parent folders first, since opening the stream does not create them. The temporary
// stream is closed on return, so the next process sees all the bytes.
void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a script that must succeed and returns what it printed without the two bytes that end the
// output. Since it expects exit code 0, a test that compares its result also shows that the
// builtin returned a value and did not end the run.
std::string Printed(const ZovSandbox& sandbox, const std::string& script) {
  ZovRun run = sandbox.RunText(script);
  EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox.ErrorLog();
  // The size is unsigned, so subtracting 2 from a shorter output would wrap around; such output is
  // returned as it is.
  return run.out.size() >= 2 ? run.out.substr(0, run.out.size() - 2) : run.out;
}

// What python3 prints for a program run in the sandbox's folder.
std::string Python(const ZovSandbox& sandbox, const std::string& program) {
  // The change of folder lets programs use the same relative names as the scripts. The newline
  // before the program matters, because Python accepts a compound statement such as "with" only at
  // the start of a line.
  ZovRun run = sandbox.Run({"-c", "import os, zipfile\nos.chdir(" + std::string("'") + sandbox.folder() + "')\n" + program},
                           {}, "/usr/bin/python3");
  EXPECT_EQ(run.exitCode, 0) << program << "\n" << run.err;
  return run.out;
}

// The nested lets set the order: add, close, then look at the results. The entry is called
// data.bin although the operand names a folder, p has been changed in place from 0 to 100, and z
// can still be printed after closing. In Python's answer 8 is the deflate method, and None from
// testzip means that no entry is damaged.
TEST(ZipBuiltinsRun, AddedFileIsDeflatedUnderItsOwnNameWithProgress) {
  ZovSandbox sandbox;
  // 20 << 20 is 20 MiB.
  const std::string data = SampleBytes(20 << 20);
  WriteFile(sandbox.folder() + "/dir/data.bin", data);
  EXPECT_EQ(Printed(sandbox,
                    "let z = zipopen (\"a.zip\", 2) in\n"
                    "let p = 0 in\n"
                    "let added = zipadd (z, \"dir\\data.bin\", p) in\n"
                    "let c = zipclose z in\n"
                    "(added, p, z)"),
            "(1, 100, $ zip $)");
  EXPECT_EQ(Python(sandbox,
                   "z = zipfile.ZipFile('a.zip')\n"
                   "print([(i.filename, i.compress_type) for i in z.infolist()], z.testzip(),"
                   " z.read('data.bin') == open('dir/data.bin', 'rb').read())"),
            "[('data.bin', 8)] None True\n");
}

// The third operand is optional in effect: a shared number, a string or a literal 0 receives no
// progress, yet each add still returns 1. Afterwards p and s must print as 0 and "text", unlike
// the p of the test above, which ends at 100.
TEST(ZipBuiltinsRun, ProgressGoesOnlyIntoAnIntegerOfItsOwn) {
  ZovSandbox sandbox;
  WriteFile(sandbox.folder() + "/a.txt", SampleBytes(100000));
  WriteFile(sandbox.folder() + "/b.txt", "bravo");
  WriteFile(sandbox.folder() + "/c.txt", "charlie");
  // A shared arithmetic result is read-only: writing into it would fault.
  EXPECT_EQ(Printed(sandbox,
                    "let z = zipopen (\"a.zip\", 2) in\n"
                    "let p = 1 - 1 in\n"
                    "let s = \"text\" in\n"
                    "let added = (zipadd (z, \"a.txt\", p), zipadd (z, \"b.txt\", s), zipadd (z, \"c.txt\", 0)) in\n"
                    "let c = zipclose z in\n"
                    "(added, p, s)"),
            "((1, 1, 1), 0, text)");
  EXPECT_EQ(Python(sandbox, "print(sorted(zipfile.ZipFile('a.zip').namelist()))"), "['a.txt', 'b.txt', 'c.txt']\n");
}

// A missing file and a folder both make zipadd return 0 without ending the run. The third add uses
// the same handle and succeeds, and the listing shows that the failures left no partial entries
// behind.
TEST(ZipBuiltinsRun, FailedAddLeavesTheArchiveOpenAndAsItWas) {
  ZovSandbox sandbox;
  WriteFile(sandbox.folder() + "/real.txt", "real");
  EXPECT_EQ(Printed(sandbox,
                    "let z = zipopen (\"a.zip\", 2) in\n"
                    "let missing = zipadd (z, \"missing.txt\", 0) in\n"
                    "let folder = zipadd (z, \".\", 0) in\n"
                    "let real = zipadd (z, \"real.txt\", 0) in\n"
                    "let c = zipclose z in\n"
                    "(missing, folder, real)"),
            "(0, 0, 1)");
  EXPECT_EQ(Python(sandbox, "z = zipfile.ZipFile('a.zip')\nprint(z.namelist(), z.read('real.txt'))"),
            "['real.txt'] b'real'\n");
}

TEST(ZipBuiltinsRun, AddsReachTheFileWithoutClosingAndReplaceAnEntryOfTheirName) {
  ZovSandbox sandbox;
  WriteFile(sandbox.folder() + "/one/x.txt", "first");
  WriteFile(sandbox.folder() + "/two/x.txt", "second");
  // Both paths end in x.txt, one written with a backslash and one with a slash, so both adds use
  // the same entry name. The archive must hold one entry with the second file's text, although the
  // script never calls zipclose.
  EXPECT_EQ(Printed(sandbox,
                    "let z = zipopen (\"a.zip\", 2) in\n"
                    "(zipadd (z, \"one\\x.txt\", 0), zipadd (z, \"two/x.txt\", 0))"),
            "(1, 1)");
  EXPECT_EQ(Python(sandbox, "z = zipfile.ZipFile('a.zip')\nprint(z.namelist(), z.read('x.txt'))"),
            "['x.txt'] b'second'\n");
  // Opened again, the archive takes a further entry beside the one it holds.
  WriteFile(sandbox.folder() + "/y.txt", "why");
  // Mode 0 opens an archive that already exists, where the earlier scripts used 2 to create one.
  EXPECT_EQ(Printed(sandbox, "let z = zipopen (\"a.zip\", 0) in zipadd (z, \"y.txt\", 0)"), "1");
  EXPECT_EQ(Python(sandbox, "print(sorted(zipfile.ZipFile('a.zip').namelist()))"), "['x.txt', 'y.txt']\n");
}

// The second operand must lie between 0 and 3. Modes 0 and 1 need an existing archive, 2 can
// create one, and 3 is refused as spanned. An archive opened with mode 1 can't be added to, so
// zipadd returns 0, as does zipextractall on a closed archive.
TEST(ZipBuiltinsRun, OpenFailuresComeBackAsReasons) {
  ZovSandbox sandbox;
  WriteFile(sandbox.folder() + "/text.txt", "not an archive");
  WriteFile(sandbox.folder() + "/b.txt", "bravo");
  struct Case {
    const char* script;
    const char* printed;
  } cases[] = {
      {"zipopen (\"a.zip\", 4)", "INVALID OPEN PARAMETER"},
      {"zipopen (\"a.zip\", -1)", "INVALID OPEN PARAMETER"},
      {"zipopen (\"a.zip\", 3)", "Spanned archives are not supported"},
      {"zipopen (\"missing.zip\", 0)", "No such file"},
      {"zipopen (\"missing.zip\", 1)", "No such file"},
      {"zipopen (\"text.txt\", 0)", "Not a zip archive"},
      {"zipopen (\"nofolder\\a.zip\", 2)", "Can't open file: No such file or directory"},
      {"let z = zipopen (\"empty.zip\", 2) in let c = zipclose z in zipadd (zipopen (\"empty.zip\", 1), \"b.txt\", 0)",
       "0"},
      {"let z = zipopen (\"closed.zip\", 2) in let c = zipclose z in zipextractall (z, \"out\")", "0"},
  };
  // The cases share one sandbox, so the empty.zip made by one of the scripts is still there for
  // the check below.
  for (const Case& c : cases) EXPECT_EQ(Printed(sandbox, c.script), c.printed) << c.script;
  // An archive created and closed empty is a valid archive of no entries.
  EXPECT_EQ(Python(sandbox, "print(zipfile.ZipFile('empty.zip').namelist())"), "[]\n");
}

// Operands of the wrong type or count end the run, while a file that can't be opened gives a
// reason as a string. Adding to a closed archive also belongs here, although extracting from one
// just returns 0.
TEST(ZipBuiltinsRun, WrongOperandsEndTheRun) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"zipopen \"a.zip\"", "zipopen requires tuple of order 2"},
      {"zipopen (1, 2)", "zipopen requires string as 1st arg"},
      {"zipopen (\"a.zip\", \"2\")", "zipopen requires ref as 2nd arg"},
      {"zipadd (1, 2)", "zipadd requires tuple rv of order 3"},
      {"zipadd (1, \"a\", 0)", "zipadd requires zip as 1st arg"},
      {"zipadd (zipopen (\"a.zip\", 2), 7, 0)", "zipadd requires string as 2nd arg"},
      {"let z = zipopen (\"a.zip\", 2) in let c = zipclose z in zipadd (z, \"a\", 0)", "zipadd to closed archive"},
      {"zipextractall 1", "ZipExtractAll requires tuple rv of order 2"},
      {"zipextractall (1, \"out\")", "zipadd requires zip as 1st arg"},
      {"zipextractall (zipopen (\"a.zip\", 2), 1)", "zipadd requires string as 2nd arg"},
      {"zipclose \"a.zip\"", "zipclose requires zip"},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

TEST(ZipBuiltinsRun, ExtractsFoldersAndFilesByteForByte) {
  ZovSandbox sandbox;
  // Python writes the archive, so extraction is not tested only against what zipadd produces. The
  // binary entry holds all 256 byte values 300 times, 76800 bytes, so any translation of line ends
  // would show.
  Python(sandbox,
         "with zipfile.ZipFile('in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "  z.writestr('top/', '')\n"
         "  z.writestr('top/a.txt', 'alpha')\n"
         "  z.writestr('top/sub/b.bin', bytes(range(256)) * 300)\n"
         "  z.writestr('c.txt', 'charlie')\n"
         "  z.writestr('empty/', '')\n");
  EXPECT_EQ(Printed(sandbox, "zipextractall (zipopen (\"in.zip\", 1), \"out\\new\")"), "1");
  // Names ending in a slash are folders and can't be opened as files, so the comparison skips
  // them. The empty folder is checked by itself, because no file inside it would cause it to be
  // made.
  EXPECT_EQ(Python(sandbox,
                   "z = zipfile.ZipFile('in.zip')\n"
                   "print(all(open('out/new/' + n, 'rb').read() == z.read(n) for n in z.namelist() if n[-1] != '/'),"
                   " os.path.isdir('out/new/empty'))"),
            "True True\n");
  // A network share goes as the long form of its path, which has no place here.
  EXPECT_EQ(Printed(sandbox, "zipextractall (zipopen (\"in.zip\", 1), \"\\\\\\\\server\\\\share\")"), "0");
}

// Extraction goes to out, and each name in the list leads from there into the sandbox folder above
// it: by "..", by an absolute path, through a link, or by ".." behind an ordinary folder name.
TEST(ZipBuiltinsRun, EntriesThatWouldLeaveTheFolderAreRefused) {
  ZovSandbox sandbox;
  const std::string outside = sandbox.folder() + "/outside";
  fs::create_directories(sandbox.folder() + "/out/linked");
  // With this link in place, linked/up/outside has no ".." in it and yet means the file outside in
  // the sandbox folder. Checking the text of the name alone would not catch it.
  fs::create_directory_symlink(sandbox.folder(), sandbox.folder() + "/out/linked/up");
  const std::string names[] = {"../outside", outside, "linked/up/outside", "linked/up/sub/outside", "sub/../../outside"};
  for (const std::string& name : names) {
    // Mode 'w' starts the archive afresh, so each pass tests one bad name, placed after a harmless
    // entry.
    Python(sandbox, "with zipfile.ZipFile('evil.zip', 'w') as z:\n  z.writestr('fine.txt', 'ok')\n  z.writestr('" + name +
                        "', 'bad')\n");
    EXPECT_EQ(Printed(sandbox, "zipextractall (zipopen (\"evil.zip\", 1), \"out\")"), "0") << name;
    EXPECT_FALSE(fs::exists(outside)) << name;
    // For linked/up/sub/outside, creating the parent folder alone would already write through the
    // link, so the folder must be missing too.
    EXPECT_FALSE(fs::exists(sandbox.folder() + "/sub")) << name;
  }
  // A refused entry makes the result 0 but does not undo the entry extracted before it.
  EXPECT_TRUE(fs::exists(sandbox.folder() + "/out/fine.txt"));
}

}  // namespace
