// Printer and fax builtins in headless zov runs without CUPS: the file printer is the only
// printer, and its jobs, raw documents and the fax spool's jobs are read back as files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "platform/base/desktopfolder.h"
#include "platform/printer/tests/printed_files.h"
#include "zov/main/tests/run_zov.h"

namespace {

// No CUPS server answers these runs, and the user's registry is the test desktop's own,
// starting empty.
bool UsePrivatePrinters() {
  std::string registry = platform::DesktopFolder() + "/registry";
  // Clears what earlier runs of the tests left behind, such as a chosen default printer.
  std::system(("rm -rf '" + registry + "'").c_str());
  // The variable is set in the test's own process, so the zov runs inherit it. mkdir fails if the
  // old folder is still there, so a failed removal also makes the answer false.
  return setenv("CUPS_SERVER", (platform::DesktopFolder() + "/no-cups.sock").c_str(), 1) == 0 &&
         mkdir(registry.c_str(), 0700) == 0;
}
// Set while the program loads, before any test runs. Nothing can be asserted that early, so the
// outcome is kept for RunScript to check.
const bool kPrivatePrinters = UsePrivatePrinters();

// A run whose drive C: (and so its fax spool) is the sandbox's own.
ZovRun RunScript(const ZovSandbox& sandbox, const std::string& script) {
  EXPECT_TRUE(kPrivatePrinters);
  // The fax tests later read the spool at c/faxes/spool under the sandbox's folder, which is where
  // this mapping puts it.
  ZovRun run = sandbox.RunText(script, {{"TARVO_DRIVES", "C=" + sandbox.folder() + "/c"}});
  EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err << sandbox.ErrorLog();
  // The run's value ends with a line end of its own.
  if (run.out.size() >= 2 && run.out.compare(run.out.size() - 2, 2, "\r\n") == 0) run.out.resize(run.out.size() - 2);
  return run;
}

// Jobs lie in one folder, named by number: a printed job is N.pdf, a raw one N.raw, with its
// details in N.json.
std::string FilePrinterJob(int job, const char* extension) {
  return platform::DesktopFolder() + "/printer/" + std::to_string(job) + extension;
}

// The number the file printer gives its next job.
int NextFilePrinterJob() {
  int next = 1;
  // Both kinds share one numbering, so a number is free only if neither file exists: after 1.pdf
  // and 2.raw the next is 3.
  while (access(FilePrinterJob(next, ".pdf").c_str(), F_OK) == 0 || access(FilePrinterJob(next, ".raw").c_str(), F_OK) == 0)
    ++next;
  // The printer folder outlives a single test, so tests ask for this number before they run the
  // script that prints and count on from it.
  return next;
}

}  // namespace

// Each row's whole output must match. An unknown printer is answered in the form of the question:
// an error name where a list is expected, -1 for a single number and 65535 twice for a pair, which
// is -1 cut to 16 bits. None of these ends the run.
TEST(PrinterBuiltins, ListTheFilePrinterAndAnswerWhatItCanDo) {
  ZovSandbox sandbox;
  struct Row {
    const char* script;
    const char* out;
  } rows[] = {
      {"enumprinters 2", "((File Printer, , 64, FILE:))"},
      {"enumprinters 4", "((File Printer, , 64, ))"},
      {"enumprinters 5", "((File Printer, , 64, FILE:))"},
      {"getprinternames ()", "(File Printer)"},
      {"getdefaultprinter ()", "File Printer"},
      {"devicecapabilities (\"File Printer\", \"\", 14)", "(ERROR_UNSUPPORTED)"},
      {"devicecapabilities (\"File Printer\", \"\", 2)", "(1, 3, 5, 7, 8, 9, 11, 13, 20, 27, 28, 34, 37)"},
      {"devicecapabilities (\"File Printer\", \"FILE:\", 4)", "(984, 1905)"},
      {"devicecapabilities (\"File Printer\", \"\", 5)", "(2970, 4318)"},
      {"devicecapabilities (\"File Printer\", \"\", 6)", "(7)"},
      {"devicecapabilities (\"File Printer\", \"\", 12)", "(Automatically select)"},
      {"devicecapabilities (\"File Printer\", \"\", 13)", "(600, 600)"},
      {"devicecapabilities (\"File Printer\", \"\", 18)", "(9999)"},
      {"devicecapabilities (\"File Printer\", \"\", 7)", "(0)"},
      {"devicecapabilities (\"File Printer\", \"\", 10)", "(1025)"},
      {"devicecapabilities (\"nosuch\", \"\", 2)", "(ERROR_INVALID_PRINTER_NAME)"},
      {"devicecapabilities (\"nosuch\", \"\", 18)", "(-1)"},
      {"devicecapabilities (\"nosuch\", \"\", 4)", "(65535, 65535)"},
      {"devicecapabilities (\"File Printer\", \"\", 40)", "(ERROR_NOT_SUPPORTED)"},
      {"getprinterdocuments \"File Printer\"", "()"},
      {"getprinterdocuments \"nosuch\"", "()"},
  };
  // The rows can share one sandbox because they only ask and change nothing.
  for (const Row& row : rows) EXPECT_EQ(RunScript(sandbox, row.script).out, row.out) << row.script;
  ZovRun papers = RunScript(sandbox, "devicecapabilities (\"File Printer\", \"\", 16)");
  // Only a part of the long list is checked, so other papers may be added around it.
  EXPECT_NE(papers.out.find("A4, A5"), std::string::npos) << papers.out;
  ZovRun sizes = RunScript(sandbox, "devicecapabilities (\"File Printer\", \"\", 3)");
  // A4's 210 by 297 millimetres, given in tenths.
  EXPECT_NE(sizes.out.find("(2100, 2970)"), std::string::npos) << sizes.out;
}

TEST(PrinterBuiltins, SetDefaultPrinterTakesOnlyAPrinterThereIs) {
  ZovSandbox sandbox;
  // The bar parts what setdefaultprinter prints from the name printed after it: a refused name
  // prints its error and leaves the default as it was.
  EXPECT_EQ(RunScript(sandbox, "setdefaultprinter \"nosuch\"; \"|\"; getdefaultprinter ()").out,
            "ERROR_INVALID_PRINTER_NAME|File Printer");
  // The file printer answers to the names of a PDF printer too; its own name is kept.
  EXPECT_EQ(RunScript(sandbox, "setdefaultprinter \"pdffactory\"; \"|\"; getdefaultprinter ()").out, "|File Printer");
}

// Every byte goes, zero bytes included, as a raw job numbered on from the printed ones.
TEST(PrinterBuiltins, RawPrintSendsEveryByteAsOneRawJob) {
  ZovSandbox sandbox;
  // Taken before the run; afterwards it would be the number following the job under test.
  int job = NextFilePrinterJob();
  // The hex digits are the bytes A, B, zero, C, D. The brackets show that a successful rawprint
  // prints nothing itself.
  EXPECT_EQ(RunScript(sandbox, "\"[\"; rawprint (\"File Printer\", b2s (hex2b \"4142004344\")); \"]\"").out, "[]");
  std::string raw = ReadText(FilePrinterJob(job, ".raw"));
  // The length has to be given, or the expected string would end at its zero byte after AB.
  EXPECT_EQ(raw, std::string("AB\0CD", 5));
  std::string sidecar = ReadText(FilePrinterJob(job, ".json"));
  EXPECT_NE(sidecar.find("\"document\": \"My Document\""), std::string::npos) << sidecar;
  EXPECT_NE(sidecar.find("\"datatype\": \"RAW\""), std::string::npos) << sidecar;
  // A printer that cannot be opened gives a message as output, and the run still ends with exit
  // code 0.
  EXPECT_EQ(RunScript(sandbox, "rawprint (\"nosuch\", \"AB\")").out, "OpenPrinter failed for: nosuch");
}

TEST(PrinterBuiltins, PrintPrintsEveryPageOfTheWindowOnThePrinterOrItsOwnChoice) {
  ZovSandbox sandbox;
  int job = NextFilePrinterJob();
  // The page is turned, so it is 9900 twids high and the text at 11100 lies 1200 down the second
  // page.
  ZovRun run = RunScript(sandbox,
                         "page (14025, 9900); font (\"Courier New\", 8); absco (1200, 1200); \"Sheet one\"; "
                         "absco (1200, 11100); \"Sheet two\"; getpage (); print \"File Printer\"");
  // getpage sits between the texts and print, so its value is part of the run's output and shows
  // the size in force when printing.
  EXPECT_NE(run.out.find("(14025, 9900)"), std::string::npos) << run.out;
  std::string pdf = FilePrinterJob(job, ".pdf");
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "2");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "841.89 x 595.276 pts (A4)");
  EXPECT_NE(PdfPageText(pdf, 2).find("Sheet two"), std::string::npos);

  // An empty name prints on the window's own choice: the print dialog, here answered by the
  // policy with the pages it offers.
  std::ofstream(platform::DesktopFolder() + "/box-policy") << "caption Print => ok | printer=file printer\n";
  // Two prints in one run, which become the jobs after the first one: the whole window, then pages
  // 1 to 1. The policy file is already closed here, as its stream ends with its statement.
  RunScript(sandbox, "\"Only page\"; print \"\"; print (\"\", 1, 1)");
  // The policy lies in the desktop folder that other tests share, and would go on answering their
  // print dialogs.
  std::remove((platform::DesktopFolder() + "/box-policy").c_str());
  EXPECT_EQ(PdfInfo(FilePrinterJob(job + 1, ".pdf"), "Pages"), "1");
  EXPECT_EQ(PdfInfo(FilePrinterJob(job + 2, ".pdf"), "Pages"), "1");
}

// The window's print settings reach the job: duplex and tray as the sidecar records them,
// the margins moving what is printed.
TEST(PrinterBuiltins, WindowPrintSettingsReachTheJob) {
  ZovSandbox sandbox;
  int job = NextFilePrinterJob();
  // The settings are made before print in the same script, because they belong to the window and a
  // new run starts with a new one.
  RunScript(sandbox, "duplex 2; printertray 4; printermargin (600, 0); absco (1200, 1200); \"Shifted\"; print \"File Printer\"");
  std::string sidecar = JobFileOf(FilePrinterJob(job, ".pdf"));
  // duplex 2 in the script is recorded as 3, while the tray keeps its number.
  EXPECT_NE(sidecar.find("\"duplex\": 3"), std::string::npos) << sidecar;
  EXPECT_NE(sidecar.find("\"default_source\": 4"), std::string::npos) << sidecar;
  // The job lies in the desktop folder rather than the sandbox, so the tool is given its full
  // path.
  std::string box = CommandOutput("pdftotext -bbox '" + FilePrinterJob(job, ".pdf") + "' -");
  std::smatch word;
  // [^>]* cannot leave the tag, which ties the xMin found to the word Shifted and not to an
  // earlier one.
  ASSERT_TRUE(std::regex_search(box, word, std::regex(R"re(xMin="([0-9.]+)"[^>]*>Shifted<)re"))) << box;
  // 1200 - 600 twids is half an inch.
  EXPECT_NEAR(std::stod(word[1]), 36.0, 1.0);
}

TEST(PrinterBuiltins, FaxJobsWaitInTheSpoolAndArePausedAndDeletedThere) {
  ZovSandbox sandbox;
  // Both faxes and the listing are made in one run; later runs find the same jobs because the
  // spool is kept as files in the sandbox.
  ZovRun run = RunScript(sandbox,
                         "absco (1200, 1200); \"Quote\"; "
                         "faxdocument (\"Harbour Joinery\", \"0299990000\", \"Accounts\", \"\", 0); \"|\"; "
                         "faxdocument (\"Bay Timber\", \"0288880000\", \"Accounts\", \"\", 1); \"|\"; "
                         "getfaxdocuments ()");
  // The third part of each answer is the job's number, which the listing and setfaxdocument use.
  EXPECT_NE(run.out.find("(1, , 1)|(1, , 2)|"), std::string::npos) << run.out;
  // A waiting job has an empty status field. The time and date depend on the run, so only their
  // form is checked.
  std::regex jobs(R"(\(1, JT_SEND, FaxServer 1, , Harbour Joinery, 0299990000, Accounts, , 1, \d\d:\d\d:\d\d \d\d/\d\d/\d{4}\), )"
                  R"(\(2, JT_SEND, FaxServer 2, , Bay Timber, 0288880000, Accounts, , 1, )");
  EXPECT_TRUE(std::regex_search(run.out, jobs)) << run.out;

  // A sender marks the second job paused and retrying: the words come in their own order.
  std::string second = sandbox.folder() + "/c/faxes/spool/2.json";
  std::string record = ReadText(second);
  // The nine characters are the word waiting with its two quotes. The record must hold it, since
  // replacing at a position not found throws.
  record.replace(record.find("\"waiting\""), 9, "\"retrying paused\"");
  // The unnamed stream is closed at the end of this statement, so the next run reads the finished
  // record.
  std::ofstream(second) << record;

  // The order matters, as each row works on what the one before left: command 2 pauses job 1, 3
  // lets it go on and 1 deletes it. In between, an unknown job 7 and an unknown command 9 are
  // refused, and job 1 stays for the last row.
  struct Row {
    const char* script;
    const char* out;
  } rows[] = {
      {"setfaxdocument (1, 2); \"|\"; getfaxdocuments ()", "|((1, JT_SEND, FaxServer 1, PAUSED , "},
      {"setfaxdocument (1, 3); \"|\"; getfaxdocuments ()", "|((1, JT_SEND, FaxServer 1, , "},
      {"setfaxdocument (7, 2)", "ERROR_INVALID_PARAMETER"},
      {"setfaxdocument (1, 9)", "ERROR_INVALID_PARAMETER"},
      {"setfaxdocument (1, 1); \"|\"; getfaxdocuments ()", "|((2, JT_SEND, FaxServer 2, PAUSED RETRYING , Bay Timber"},
  };
  for (const Row& row : rows) {
    std::string out = RunScript(sandbox, row.script).out;
    // Only the start is compared, since the rest holds times. An output shorter than expected
    // fails the comparison without an exception.
    EXPECT_EQ(out.substr(0, std::string(row.out).size()), row.out) << row.script << "\n" << out;
  }
  // Deleting job 1 removes its document as well and leaves that of job 2 alone.
  EXPECT_NE(access((sandbox.folder() + "/c/faxes/spool/2.pdf").c_str(), F_OK), -1);
  EXPECT_EQ(access((sandbox.folder() + "/c/faxes/spool/1.pdf").c_str(), F_OK), -1);
}

// Operands of the wrong kind or number end the run, unlike an unknown printer or fax job, which is
// answered in the output. The argument numbers in faxdocument's messages count from 0, so argument
// 2 is the third.
TEST(PrinterBuiltins, WrongOperandsEndTheRunWithTheirMessages) {
  struct Row {
    const char* script;
    const char* message;
  } rows[] = {
      {"enumprinters 3", "enumprinters requires ref of value 2, 4, or 5"},
      {"enumprinters \"2\"", "enumprinters requires ref"},
      {"devicecapabilities (\"a\", \"b\")", "devicecapabilities requires order 3"},
      {"devicecapabilities (\"a\", 1, 2)", "devicecapabilities requires tuple of format (string, string, ref)"},
      {"print (\"a\", 1, \"2\")", "print requires 3-tuple of (string, ref, ref)"},
      {"printaspect 1", "printaspect requires 2-tuple of refs"},
      {"getprinterdocuments 1", "getprinterdocuments requires string rv"},
      {"faxdocument (1, 2)", "faxdocument requires tuple of order 5"},
      {"faxdocument (\"a\", \"b\", 3, \"d\", 0)", "faxdocument requires argument 2 to be a string"},
      {"faxdocument (\"a\", \"b\", \"c\", \"d\", \"e\")", "faxdocument requires argument 4 to be a ref"},
      {"setfaxdocument 1", "setfaxdocument requires tuple"},
      {"setfaxdocument (1, \"2\")", "setfaxdocument requires tuple in format (ref, ref)"},
  };
  for (const Row& row : rows) ExpectRunTimeError(row.script, row.message);
}
