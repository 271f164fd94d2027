// Reading forms as the client does: the tokens the lexer makes of them, includes and their
// line numbers, and the form cache, all through qfmdump against the real action server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tarvowin/qfm/tests/formserver.h"

namespace {

namespace fs = std::filesystem;

// Shared helpers that turn qfmdump's output, the server's log and the files on disk into values a
// test can compare whole. They all work on the suite's one server through forms_, so forms written
// by one test are still there for the next.
class FormSourceTest : public FormServerTest {
 protected:

  // Every token of a form text as `code "text" value`, and separately the lines.
  static std::vector<std::string> TokensOf(const std::string& text, std::vector<int>* lines = nullptr) {
    // The text travels the client's whole way: written beneath the files folder, fetched through
    // the server into a new client folder, then printed as tokens by qfmdump.
    forms_->WriteForm("tokens.qfm", text);
    DumpRun run = forms_->Dump(forms_->NewClientFolder(), {"--tokens"}, "tokens.qfm");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> tokens;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
      // Status lines share the standard output with the tokens and are left out.
      if (line.rfind("status: ", 0) == 0) continue;
      size_t last = line.rfind(' ');
      tokens.push_back(line.substr(0, last));
      if (lines != nullptr) lines->push_back(std::stoi(line.substr(last + 1)));
    }
    return tokens;
  }

  // The log lines of "03" requests the server wrote while the call ran.
  template <typename Run>
  static std::vector<std::string> FileRequestsDuring(Run run) {
    // The log only grows while a server runs, so its length now marks where this call's lines
    // begin. The call must not restart the server, or the mark would belong to another log.
    const size_t before = forms_->server().Log().size();
    run();
    // The server logs from its own process, so its last lines may come in shortly after the client
    // has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::istringstream log(forms_->server().Log().substr(before));
    std::vector<std::string> requests;
    // The marker is six characters long, so what is kept starts at the quoted file name, in the
    // form that Asked builds.
    for (std::string line; std::getline(log, line);)
      if (size_t at = line.find(" - 03 "); at != std::string::npos) requests.push_back(line.substr(at + 6));
    return requests;
  }

  // Paths are relative to the folder and sorted, because directory iteration has no fixed order.
  // Directories are not listed, so an empty subfolder does not show.
  static std::vector<std::string> FilesBeneath(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  // Binary mode keeps every byte for comparison. A file that cannot be opened gives an empty
  // string.
  static std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // Gives seconds and nanoseconds apart, as ExpectCopyOf compares them with different precision.
  static timespec WriteTime(const std::string& path) {
    struct stat status{};
    stat(path.c_str(), &status);
    return status.st_mtim;
  }
};

using Tokens = std::vector<std::string>;

// The last column is a 32-bit integer: 12.5 shows 12, and 4294967297, which is 2^32 + 1, wraps to
// 1. Code 279 is the end of a statement: two newlines after a word give just one, and a newline
// after an operator such as + gives none. Keywords are case-sensitive, so "If" stays a word (270)
// while "if" is 257. A newline closes an open string and becomes its last character, so no 279
// follows it.
TEST_F(FormSourceTest, TokensOfSmallForms) {
  struct Case {
    const char* text;
    Tokens tokens;
  } cases[] = {
      {"q\n\nz := 1", {R"(270 "q" 0)", R"(279 "" 0)", R"(270 "z" 0)", R"(261 "" 0)", R"(283 "1" 1)"}},
      {"12.", {R"(284 "12." 12)"}},
      {"12.5 12", {R"(284 "12.5" 12)", R"(283 "12" 12)"}},
      {".5", {R"(292 "" 0)", R"(283 "5" 5)"}},
      {"4294967297", {R"(283 "4294967297" 1)"}},
      {"If q if x1 ifx", {R"(270 "If" 0)", R"(270 "q" 0)", R"(257 "" 0)", R"(270 "x1" 0)", R"(270 "ifx" 0)"}},
      {"a +\nb", {R"(270 "a" 0)", R"(271 "" 0)", R"(270 "b" 0)"}},
      {"'it\\'s'", {R"(287 "'it's'" 0)"}},
      {"\"a\\b\\\"c\"", {R"(287 ""a\b"c"" 0)"}},
      {"'open\nx", {R"(287 "'open\x0A" 0)", R"(270 "x" 0)"}},
      {"a \\ a note\nb", {R"(270 "a" 0)", R"(279 "" 0)", R"(270 "b" 0)"}},
      {"x >> y", {R"(270 "x" 0)"}},
      {":= :: : <= <> < >= > -> - && & || | >>> ~ @ ? # . ; , { } ( ) [ ] = + * / $%!",
       {R"(261 "" 0)", R"(383 "" 0)", R"(280 "" 0)", R"(266 "" 0)", R"(285 "" 0)", R"(265 "" 0)", R"(268 "" 0)",
        R"(267 "" 0)", R"(291 "" 0)", R"(272 "" 0)", R"(377 "" 0)", R"(288 "" 0)", R"(378 "" 0)", R"(289 "" 0)",
        R"(313 "" 0)", R"(337 "" 0)", R"(345 "" 0)", R"(414 "" 0)", R"(293 "" 0)", R"(292 "" 0)", R"(279 "" 0)",
        R"(286 "" 0)", R"(262 "" 0)", R"(263 "" 0)", R"(275 "" 0)", R"(276 "" 0)", R"(277 "" 0)", R"(278 "" 0)",
        R"(269 "" 0)", R"(271 "" 0)", R"(273 "" 0)", R"(274 "" 0)"}},
      // Keywords and whether a newline after them ends the statement.
      {"num\nx", {R"(282 "" 0)", R"(270 "x" 0)"}},
      {"reserve\nx", {R"(296 "" 0)", R"(279 "" 0)", R"(270 "x" 0)"}},
      {"mouseactive\nx", {R"(295 "" 0)", R"(279 "" 0)", R"(270 "x" 0)"}},
      {"symbol nowrap dynamic colour", {R"(359 "" 0)", R"(381 "" 0)", R"(381 "" 0)", R"(412 "" 0)"}},
      {"}\nx", {R"(263 "" 0)", R"(279 "" 0)", R"(270 "x" 0)"}},
      {"{\nx", {R"(262 "" 0)", R"(270 "x" 0)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TokensOf(c.text), c.tokens) << c.text;
}

// The three surplus characters are swallowed, not made into a second word: the next token is
// already v.
TEST_F(FormSourceTest, LongWordsKeepTheir127FirstCharacters) {
  Tokens tokens = TokensOf(std::string(130, 'w') + " v");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], "270 \"" + std::string(127, 'w') + "\" 0");
  EXPECT_EQ(tokens[1], R"(270 "v" 0)");
}

// The second text ends right after a backslash, so the end is also met where an escaped character
// would follow.
TEST_F(FormSourceTest, AnEndInsideAStringOrACommentIsFatal) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"x 'open", "EOF encountered in string literal"},
      {"x \"open\\", "EOF encountered in string literal"},
      {"x \\ a last comment", "eof encountered in comment"},
  };
  for (const Case& c : cases) {
    forms_->WriteForm("ends.qfm", c.text);
    DumpRun run = forms_->Dump(forms_->NewClientFolder(), {"--tokens"}, "ends.qfm");
    EXPECT_EQ(run.exitCode, 1) << c.text;
    ShownBox box = FirstShownBox(run.err);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(box.caption.rfind("PROBLEM - Write down the details.", 0), 0u) << run.err;
    // Only the box's first line is compared; further details follow the carriage return.
    EXPECT_EQ(box.text.substr(0, box.text.find('\r')), c.message) << c.text;
  }
}

// Each including file goes on right after its directive, and each file counts its own lines
// from 0 (the counter stands after the character read past a token).
TEST_F(FormSourceTest, IncludesResumeAfterTheirDirectiveWithTrueLines) {
  // The directive names a file with backslashes and without its extension: nest\two is served from
  // nest/two.qfm. That file is included twice, once from one.qfm and once from the form itself,
  // and must be read from its start both times.
  forms_->WriteForm("nest/one.qfm", "c\ninclude nest\\two\nd\n");
  forms_->WriteForm("nest/two.qfm", "e\n");
  std::vector<int> lines;
  Tokens tokens = TokensOf("a\ninclude nest\\one\nb include nest\\two f\n", &lines);
  EXPECT_EQ(tokens, (Tokens{R"(270 "a" 0)", R"(279 "" 0)", R"(270 "c" 0)", R"(279 "" 0)", R"(270 "e" 0)",
                            R"(279 "" 0)", R"(270 "d" 0)", R"(279 "" 0)", R"(270 "b" 0)", R"(270 "e" 0)",
                            R"(279 "" 0)", R"(270 "f" 0)", R"(279 "" 0)"}));
  EXPECT_EQ(lines, (std::vector<int>{1, 1, 1, 1, 1, 1, 3, 3, 2, 1, 1, 3, 3}));
}

TEST_F(FormSourceTest, TenNestedIncludesAreReadAndAnEleventhIsFatal) {
  // Each file includes the next, and d11 is empty, so the chain's depth depends only on where a
  // form enters it.
  for (int level = 1; level <= 11; ++level)
    forms_->WriteForm("deep/d" + std::to_string(level) + ".qfm",
                      level == 11 ? "" : "include deep\\d" + std::to_string(level + 1) + "\n");
  // Entering at d2 opens d2 to d11, ten includes deep; entering at d1 opens eleven.
  forms_->WriteForm("deep10.qfm", "include deep\\d2\n");
  forms_->WriteForm("deep11.qfm", "include deep\\d1\n");
  DumpRun ten = forms_->Dump(forms_->NewClientFolder(), {}, "deep10.qfm");
  EXPECT_EQ(ten.exitCode, 0) << ten.err;
  EXPECT_NE(ten.out.find("accepted"), std::string::npos);
  DumpRun eleven = forms_->Dump(forms_->NewClientFolder(), {}, "deep11.qfm");
  EXPECT_EQ(eleven.exitCode, 1);
  EXPECT_EQ(FirstShownBox(eleven.err).text.rfind("Too deep include nesting\r\n\n", 0), 0u) << eleven.err;
}

// The message names nowhere.qfm, with the extension that the directive leaves out.
TEST_F(FormSourceTest, AFileTheServerDoesNotHaveIsFatal) {
  forms_->WriteForm("missing.qfm", "include nowhere\n");
  DumpRun run = forms_->Dump(forms_->NewClientFolder(), {}, "missing.qfm");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(FirstShownBox(run.err).text.rfind("Cannot read nowhere.qfm from the action server\r\n\n", 0), 0u) << run.err;
}

// The form of the cache tests: a form and an include in a subfolder.
class FormCacheTest : public FormSourceTest {
 protected:
  // Both files are rewritten before each test, so a test may rely on their text but not on write
  // times from an earlier one. Each test therefore begins with a new client folder.
  void SetUp() override {
    forms_->WriteForm("cached.qfm", "include parts\\cachedpart\nR\n{\n k 2\n f 4\n}\n");
    forms_->WriteForm("parts/cachedpart.qfm", "S\n{\n k 3\n g num 8 2\n}\n");
  }

  static DumpRun Run(const std::string& folder) { return forms_->Dump(folder, {}, "cached.qfm"); }

  // The server's log text of a first chunk (mode 0) or of file information (mode 2). The log
  // escapes a backslash as two, so a name from a client cannot pass for an escaped byte.
  static std::string Asked(const std::string& name, int mode) {
    // The client names files with backslashes, while the file on disk is found with slashes. The
    // size comes from the served file, so call this while that file is as it was when the request
    // ran.
    std::string served = name;
    std::replace(served.begin(), served.end(), '\\', '/');
    const uintmax_t size = fs::file_size(forms_->FormPath(served));
    std::string logged;
    for (const char c : name) logged += c == '\\' ? std::string(2, c) : std::string(1, c);
    // File information reports the full size, a first chunk at most 32764 bytes. For cached.qfm,
    // 41 bytes long, both modes give 41; a file of 40005 bytes gives 32764 in mode 0.
    return "\"" + logged + "\" offset 0 mode " + std::to_string(mode) + ": " +
           std::to_string(mode == 2 ? size : std::min<uintmax_t>(size, 32764)) + " bytes";
  }

  // Matches a whole line, size included, wherever it stands among the requests.
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // The client caches only where a QfmCache folder already exists, so making it here is what turns
  // the cache on.
  static std::string NewFolderWithCache() {
    std::string folder = forms_->NewClientFolder();
    fs::create_directory(folder + "/QfmCache");
    return folder;
  }

  // The copy must carry the served file's write time as well as its bytes, because the next start
  // judges by time and size whether the copy is still good.
  static void ExpectCopyOf(const std::string& folder, const std::string& name) {
    const std::string copy = folder + "/QfmCache/" + name;
    const std::string served = forms_->FormPath(name);
    EXPECT_EQ(Contents(copy), Contents(served)) << name;
    timespec copied = WriteTime(copy);
    timespec original = WriteTime(served);
    EXPECT_EQ(copied.tv_sec, original.tv_sec) << name;
    // Compared in steps of 100 nanoseconds, so a copy whose time was cut to that grain still
    // matches: 123456789 and 123456700 both give 1234567.
    EXPECT_EQ(copied.tv_nsec / 100, original.tv_nsec / 100) << name;
  }
};

TEST_F(FormCacheTest, WithoutQfmCacheEveryStartDownloadsAndWritesNothing) {
  std::string folder = forms_->NewClientFolder();
  for (int start = 0; start < 2; ++start) {
    // The second round would ask in mode 2, or not at all, had the first left a copy behind.
    std::vector<std::string> requests = FileRequestsDuring([&] { EXPECT_EQ(Run(folder).exitCode, 0); });
    EXPECT_TRUE(Contains(requests, Asked("cached.qfm", 0)));
    EXPECT_TRUE(Contains(requests, Asked("parts\\cachedpart.qfm", 0)));
  }
  // The folder must lack even a QfmCache folder, as the client is not to create one.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(FormCacheTest, AnEmptyCacheFillsAndTheNextStartOnlyAsksForFileTimes) {
  std::string folder = NewFolderWithCache();
  DumpRun first = Run(folder);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("status: From Server: cached.qfm, "), std::string::npos) << first.out;
  // The include's subfolder is created beneath the cache, with the same layout as on the server.
  EXPECT_EQ(FilesBeneath(folder + "/QfmCache"), (std::vector<std::string>{"cached.qfm", "parts/cachedpart.qfm"}));
  ExpectCopyOf(folder, "cached.qfm");
  ExpectCopyOf(folder, "parts/cachedpart.qfm");

  DumpRun second;
  std::vector<std::string> requests = FileRequestsDuring([&] { second = Run(folder); });
  EXPECT_EQ(second.exitCode, 0) << second.err;
  // The whole list is compared, not just searched: one mode 2 request for each file, the form
  // before its include, and no mode 0 download.
  EXPECT_EQ(requests, (std::vector<std::string>{Asked("cached.qfm", 2), Asked("parts\\cachedpart.qfm", 2)}));
  EXPECT_NE(second.out.find("status: Local: cached.qfm, "), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("status: Local: parts\\cachedpart.qfm, "), std::string::npos) << second.out;
}

TEST_F(FormCacheTest, AnOlderOrDifferentlySizedCopyIsFetchedAgain) {
  struct Case {
    const char* change;
    void (*apply)(const std::string& copy);
  } cases[] = {
      {"a second older",
       [](const std::string& copy) {
         // Bytes and size stay the same, so the time alone must cause the download.
         fs::last_write_time(copy, fs::last_write_time(copy) - std::chrono::seconds(1));
       }},
      {"another size",
       [](const std::string& copy) {
         // Appending sets a new write time, so the old one is kept and put back after the stream
         // has closed. The size is then the only difference.
         auto time = fs::last_write_time(copy);
         std::ofstream(copy, std::ios::binary | std::ios::app) << "x";
         fs::last_write_time(copy, time);
       }},
  };
  for (const Case& c : cases) {
    std::string folder = NewFolderWithCache();
    // This first start fills the cache; without a copy there would be nothing to change.
    ASSERT_EQ(Run(folder).exitCode, 0);
    c.apply(folder + "/QfmCache/cached.qfm");
    DumpRun again;
    std::vector<std::string> requests = FileRequestsDuring([&] { again = Run(folder); });
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Only the changed form must be downloaded; nothing is asked of the include's requests.
    EXPECT_TRUE(Contains(requests, Asked("cached.qfm", 0))) << c.change;
    EXPECT_NE(again.out.find("status: From Server: cached.qfm, "), std::string::npos) << c.change;
    ExpectCopyOf(folder, "cached.qfm");
  }
}

// A download cut off by the server's end leaves no copy, not even a partial one, so the
// next start downloads the file again.
TEST_F(FormCacheTest, AServerKilledMidDownloadLeavesNoCopy) {
  // Seven bytes a line gives 40005, more than one chunk of 32764, so the download needs a second
  // request that the killed server cannot answer.
  std::string big;
  while (big.size() < 40000) big += "a := 1\n";
  forms_->WriteForm("big.qfm", big);
  std::string folder = NewFolderWithCache();
  // qfmdump stops once its unread output fills the pipe, long before the first chunk's end.
  TestProcess cut(QfmDumpPath(), forms_->DumpArguments({"--tokens"}, "big.qfm"), {}, folder);
  // The log line proves that the first chunk was served. Killing the server earlier would test a
  // failed start instead of a cut download.
  ASSERT_TRUE(forms_->server().WaitForLog("\"big.qfm\" offset 0 mode 0"));
  forms_->server().Kill();
  // Reading the output empties the pipe, so qfmdump goes on to the next chunk and meets the dead
  // server.
  DumpRun killed = Finish(cut);
  EXPECT_EQ(killed.exitCode, 1);
  EXPECT_NE(FirstShownBox(killed.err).text.find("Server shutdown"), std::string::npos) << killed.err;
  // QfmCache itself is still there; the list counts files only.
  EXPECT_EQ(FilesBeneath(folder), std::vector<std::string>{});

  // The company folder outlives the server, so big.qfm is still served, and Dump takes the new
  // server's port.
  forms_->Restart();
  std::vector<std::string> requests = FileRequestsDuring([&] {
    EXPECT_EQ(forms_->Dump(folder, {"--tokens"}, "big.qfm").exitCode, 0);
  });
  EXPECT_TRUE(Contains(requests, Asked("big.qfm", 0)));
  ExpectCopyOf(folder, "big.qfm");
}

TEST_F(FormCacheTest, AnIncludeLeadingOutOfTheCacheWritesNothingOutsideIt) {
  forms_->WriteForm("outside.qfm", "include ..\\escaped\n");
  std::string folder = NewFolderWithCache();
  DumpRun run = forms_->Dump(folder, {}, "outside.qfm");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(FirstShownBox(run.err).text.rfind("Cannot read ..\\escaped.qfm from the action server", 0), 0u) << run.err;
  // Taken from QfmCache, the name would lead to the client folder; taken from the client folder,
  // to its parent. Both places are checked.
  EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escaped.qfm"));
  EXPECT_FALSE(fs::exists(fs::path(folder) / "escaped.qfm"));
  EXPECT_TRUE(fs::is_empty(folder + "/QfmCache"));
}

}  // namespace
