// End-to-end runs of the file readers and text parsers through the zov program: a golden
// script over fixture files, nesting far beyond the parsers' limit, and the type errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

// The tests find their fixtures under TARVO_SOURCE; without that variable the path starts at the
// current directory, so they must then be run from the top of the source tree.
std::filesystem::path FixtureFolder() {
  const char* source = getenv("TARVO_SOURCE");
  return std::filesystem::path(source ? source : ".") / "zov/builtins/tests/readers";
}

// Binary mode keeps line feeds as they are, and the temporary stream closes at the end of the
// statement, so the file is complete before a script opens it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; i++) result += text;
  return result;
}

TEST(Readers, GoldenScriptOverFixtureFilesPrintsItsExpectedOutput) {
  ZovSandbox sandbox;
  // The script runs on copies, so what it writes beside itself stays out of the source tree. The
  // fixture folder must hold plain files, since copy_file throws on a subfolder.
  for (const auto& entry : std::filesystem::directory_iterator(FixtureFolder()))
    std::filesystem::copy_file(entry.path(), std::filesystem::path(sandbox.folder()) / entry.path().filename());
  ZovRun run = sandbox.Run({sandbox.folder() + "/readers.zov"});
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // The expected text comes from the source folder and not from the sandbox copy, which the script
  // could change.
  EXPECT_EQ(run.out, ReadFile((FixtureFolder() / "readers.out").string()));
}

// Ten thousand levels come back as each parser's failure value; a few hundred still parse.
TEST(Readers, NestingBeyondTheLimitGivesTheFailureValue) {
  ZovSandbox sandbox;
  const std::string folder = sandbox.folder() + "/";
  // Each deep file closes all it opens, so depth is the one thing wrong with it. JSON and RTF text
  // ends with a line feed and is read through lin, while xml takes the file object itself.
  WriteFile(folder + "deep.xml", Repeat("<a>", 10000) + "x" + Repeat("</a>", 10000));
  WriteFile(folder + "deep.json", Repeat("[", 10000) + "1" + Repeat("]", 10000) + "\n");
  WriteFile(folder + "deep.rtf", Repeat("{", 10000) + "x" + Repeat("}", 10000) + "\n");
  WriteFile(folder + "deepobject.json", Repeat("{\"a\":", 10000) + "1" + Repeat("}", 10000) + "\n");
  WriteFile(folder + "fair.xml", Repeat("<a>", 500) + "x" + Repeat("</a>", 500));
  WriteFile(folder + "fair.json", Repeat("[", 500) + "1" + Repeat("]", 500) + "\n");
  WriteFile(folder + "fair.rtf", Repeat("{", 500) + "x" + Repeat("}", 500) + "\n");
  // The three statements print the failure values: a message from xml, empty text from json for
  // arrays and for objects, and an empty tuple from rtf. The 500-level files are reported by type
  // alone, which saves spelling out their nesting.
  ZovRun run = sandbox.RunText(
      "let nl = \"\n\" in valof (\n"
      "  (xml (input \"deep.xml\"), nl);\n"
      "  (\"json\", json (lin (input \"deep.json\")), json (lin (input \"deepobject.json\")), nl);\n"
      "  (\"rtf\", rtf (lin (input \"deep.rtf\")), nl);\n"
      "  res (gettype (xml (input \"fair.xml\")), gettype (json (lin (input \"fair.json\"))),\n"
      "       gettype (rtf (lin (input \"fair.rtf\"))), nl)\n"
      ")\n");
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out,
            "(xml - Elements nested too deeply, \n)(json, , , \n)(rtf, (), \n)(TUPLE_RV, TUPLE_RV, TUPLE_RV, \n)\r\n");
}

TEST(Readers, BadArgumentsEndTheRunWithTheBuiltinsMessage) {
  struct Case {
    const char* script;
    const char* message;
  };
  // Type names in the messages are padded to ten characters, so "integer" carries three trailing
  // blanks and "tuple" five; they belong to the expected text. A refused append answers with the
  // same message as output.
  const Case cases[] = {
      {"input 1", "FileInput requires string"},
      {"output 1", "FileOutput requires string"},
      {"append ()", "FileOutput requires string"},
      {"eof \"a\"", "eof requires file object"},
      {"lin \"a\"", "lin requires file object"},
      {"tin 1", "tin requires file object"},
      {"stin 1", "stin requires file object"},
      {"segment 1", "segment requires file object"},
      {"token 1", "token requires file object"},
      {"htmltag 1", "htmltag requires file object"},
      {"xml 1", "xml requires file object"},
      {"bin (input \"x\", 0)", "bin requires a 3-tuple"},
      {"bin (input \"x\", 0, -1)", "bin of a negative count -1"},
      {"rtf 1", "rtf requires string argument"},
      {"json 1", "Invalid type for json, integer   "},
      {"attribs 1", "Invalid type for attribs, integer   "},
      {"css ()", "Invalid type for css, tuple     "},
      {"unamp 1", "Invalid type for unamp, integer   "},
      {"ampup 1", "Invalid type for ampup, integer   "},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
