// The PDF reading builtins in scripts run by the zov program, on files that savepdf wrote:
// what they answer is compared with what poppler's and qpdf's own tools read from the same
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "zov/main/tests/run_zov.h"

namespace {

// Writes a PDF with one page per text, each text near its page's top.
void MakePdf(const ZovSandbox& sandbox, const std::string& name, const std::vector<std::string>& pages) {
  // A page is 14025 twids high in the output, so text i goes 1200 twids below the top of page i:
  // the second text lands at 15225. Texts are put between quotes as they are and must hold no
  // quote or backslash.
  std::string statements;
  for (size_t i = 0; i < pages.size(); ++i)
    statements += "absco (1200, " + std::to_string(1200 + 14025 * i) + "); \"" + pages[i] + "\"; ";
  ZovRun run = sandbox.RunText("valof (" + statements + "res (\"saved\", savepdf (\"" + name + "\", 100)))");
  // A fatal assertion needs a function returning void and leaves only this helper; the calling
  // test goes on.
  ASSERT_NE(run.out.find("(saved, 0)"), std::string::npos) << run.out << run.err;
}

// What a script printed, without the line end the run adds.
std::string Printed(const ZovSandbox& sandbox, const std::string& script) {
  ZovRun run = sandbox.RunText(script);
  EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.err, "") << script;
  // The run ends its output with "\r\n", so two characters are cut. Shorter output is returned
  // whole, which avoids a negative length.
  return run.out.size() >= 2 ? run.out.substr(0, run.out.size() - 2) : run.out;
}

std::string Tool(const ZovSandbox& sandbox, const std::string& program, const std::vector<std::string>& arguments) {
  ZovRun run = sandbox.Run(arguments, {}, "/usr/bin/" + program);
  EXPECT_EQ(run.exitCode, 0) << program << "\n" << run.err;
  return run.out;
}

std::string Trimmed(std::string text) {
  // For text made up only of these characters, or none, find_last_not_of gives npos, and npos + 1
  // wraps to 0, so everything is erased. The form feed is in the set because pdftotext ends each
  // page with one.
  text.erase(text.find_last_not_of("\n\f ") + 1);
  return text;
}

TEST(PdfBuiltinsRun, OpenedFileAnswersItsPagesUntilClosed) {
  ZovSandbox sandbox;
  MakePdf(sandbox, "a.pdf", {"alpha", "bravo", "charlie"});
  std::ofstream(sandbox.folder() + "/text.pdf") << "not a PDF at all";
  // The order of the tuple's elements is part of the test: the pages are read while the file is
  // open, the first close answers with an empty text, and the second close and the later page
  // request then fail. Pages count from 1, so 0 and 4 both miss in a file of three. A missing file
  // gives error 1 and one that is no PDF gives error 2.
  EXPECT_EQ(Printed(sandbox,
                    "let f = pdfopenfile \"a.pdf\" in\n"
                    "let h = f 0 in\n"
                    "(f, pdfextractpagetext (h, 2, 0), pdfpagecontent (h, 0), pdfextractpagetext (h, 4, 0),\n"
                    " pdfclosefile h, pdfclosefile h, pdfclosefile 77, pdfpagecontent (h, 1),\n"
                    " pdfopenfile \"missing.pdf\", pdfopenfile \"text.pdf\")"),
            "((1, 3, 595.276000, 841.890000), bravo, pdfpagecontent - invalid page number, "
            "pdfextractpagetext - invalid page number, , pdfclosefile failed, pdfclosefile failed, "
            "pdfpagecontent - invalid page number, pdfopenfile error: 1, pdfopenfile error: 2)");
  EXPECT_EQ(Trimmed(Tool(sandbox, "pdftotext", {"-f", "2", "-l", "2", "a.pdf", "-"})), "bravo");
}

TEST(PdfBuiltinsRun, PageContentIsThePagesContentStream) {
  ZovSandbox sandbox;
  MakePdf(sandbox, "a.pdf", {"alpha", "bravo"});
  std::smatch content;
  std::string pages = Tool(sandbox, "qpdf", {"--show-pages", "a.pdf"});
  // The pattern captures the object number of page 2's content stream from qpdf's listing, which
  // the next call uses to fetch that stream with its filters undone.
  ASSERT_TRUE(std::regex_search(pages, content, std::regex(R"(page 2: \d+ 0 R\n  content:\n    (\d+) 0 R)"))) << pages;
  std::string stream =
      Tool(sandbox, "qpdf", {"--show-object=" + content[1].str(), "--filtered-stream-data", "a.pdf"});
  EXPECT_EQ(Printed(sandbox, "pdfpagecontent ((pdfopenfile \"a.pdf\") 0, 2)"), stream);
  // Shows that the stream compared above is really the second page's, with its text in it.
  EXPECT_NE(stream.find("(bravo) Tj"), std::string::npos) << stream;
}

TEST(PdfBuiltinsRun, MergedFileHoldsTheFirstFilesPagesThenTheSeconds) {
  ZovSandbox sandbox;
  MakePdf(sandbox, "a.pdf", {"alpha", "bravo"});
  MakePdf(sandbox, "b.pdf", {"charlie"});
  // Success answers with an empty text. An input that is missing gives error 1, and an output in a
  // folder that does not exist gives error 4.
  EXPECT_EQ(Printed(sandbox,
                    "(pdfmergefiles (\"a.pdf\", \"b.pdf\", \"c.pdf\"), pdfmergefiles (\"a.pdf\", \"none.pdf\", "
                    "\"d.pdf\"), pdfmergefiles (\"a.pdf\", \"b.pdf\", \"nofolder/e.pdf\"))"),
            "(, PDFMergeFiles error 1, PDFMergeFiles error 4)");
  std::string info = Tool(sandbox, "pdfinfo", {"c.pdf"});
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  std::string text = Tool(sandbox, "pdftotext", {"c.pdf", "-"});
  // pdftotext puts a form feed between pages, so the pattern checks both the order of the texts
  // and that each has its own page.
  EXPECT_TRUE(std::regex_search(text, std::regex("alpha\\s+\\fbravo\\s+\\fcharlie"))) << text;
}

TEST(PdfBuiltinsRun, LoadedDocumentIsReadPageByPage) {
  ZovSandbox sandbox;
  MakePdf(sandbox, "a.pdf", {"alpha", "bravo"});
  // All steps share one run because pdfgetpagetext reads whichever document that run loaded last.
  // The first number is 0 after a failed load as well; the zero page size tells the two apart. The
  // failed load also drops the earlier document, so page 1 can no longer be read.
  EXPECT_EQ(Printed(sandbox,
                    "(pdfunlock \"a.pdf\", pdfgetpagetext (2, 0), pdfgetpagetext (9, 0), pdfgetpagetext (0, 0),\n"
                    " pdfunlockstring (b2s (file \"a.pdf\")), pdfgetpagetext (1, 0),\n"
                    " pdfunlock \"missing.pdf\", pdfgetpagetext (1, 0))"),
            "((0, 595.276000, 841.890000), bravo, Page select error, Page select error, "
            "(0, 595.276000, 841.890000), alpha, (0, 0.000000, 0.000000), Page select error)");
}

TEST(PdfBuiltinsRun, WrongOperandsEndTheRun) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"pdfopenfile 1", "Invalid type for pdfopenfile, integer   "},
      {"pdfpagecontent 1", "pdfpagecontent requires a 2-tuple"},
      {"pdfextractpagetext (1, 2)", "pdfextractpagetext requires a 3-tuple"},
      {"pdfmergefiles (\"a\", \"b\", 3)", "Invalid type for pdfmergefiles, integer    as 3rd operand"},
      {"pdfout 2", "pdfout requires a 2-tuple"},
  };
  // In the pdfmergefiles case "a" and "b" do not exist either, yet the type message is expected:
  // operand types are checked before a missing file is reported.
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
