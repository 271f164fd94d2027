// The report runner: a private folder for the policy and the saved file, the report's
// window driven through the test kit.
#include "reports/tests/support/report_runner.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/printer/printer.h"
#include "platform/printer/tests/printed_files.h"
#include "platform/testing/test_process.h"
#include "reports/tests/support/report_window.h"

namespace {

// Runs a report program unattended and returns its title, saved text, printed text, errors and
// exit status. RunReport writes a policy that answers the dialogs, starts the program with it and
// waits for the title to report completion. It then sends Save, Print and Exit in that order, and
// removes its private folder at the end. A step that is not reached leaves its part of the output
// as it began.
constexpr int kPrintCommand = 105;
constexpr int kSaveCommand = 108;
constexpr int kExitCommand = 106;

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  // Text after the last CR LF is kept as a line, but a final CR LF adds no empty one: "a\r\nb\r\n"
  // gives "a" and "b".
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::set<std::filesystem::path> PrintedJobs() {
  std::set<std::filesystem::path> jobs;
  std::error_code error;
  // With the error code, a folder that can't be opened gives an empty set and no exception.
  for (const auto& entry : std::filesystem::directory_iterator(platform::FilePrinterFolder(), error)) {
    if (entry.path().extension() == ".pdf") jobs.insert(entry.path());
  }
  return jobs;
}

std::filesystem::path PrivateFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "report-run-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so pattern then holds the real path.
  return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

}  // namespace

ReportOutput RunReport(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment) {
  ReportOutput output;
  std::filesystem::path folder = PrivateFolder();
  if (folder.empty()) return output;
  std::filesystem::path saved = folder / "saved.txt";
  std::filesystem::path policy = folder / "policy";
  // The unnamed stream closes at the end of this statement, so the policy is complete before the
  // program starts.
  std::ofstream(policy) << "caption TARVO Report Text File => ok | path=" << saved.string() << "\n"
                        << "caption Print => ok | printer=" << platform::kFilePrinterName << "\n"
                        << "caption QUILLAN* => yes\n";
  std::vector<std::string> env = environment;
  env.push_back("TARVO_BOX_POLICY=" + policy.string());
  platform::testing::TestProcess report(program, args, env);
  ReportWindow window(report.pid());
  if (window.found()) {
    output.title = window.WaitForTitle("Completed at");
    output.completed = output.title.find("Completed at") != std::string::npos;
    if (output.completed && window.Command(kSaveCommand)) {
      std::ifstream file(saved, std::ios::binary);
      output.savedText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      output.savedLines = CrLfLines(output.savedText);
    }
    // Taken before printing, so that a PDF absent from this set is the new job.
    std::set<std::filesystem::path> before = PrintedJobs();
    if (output.completed && window.Command(kPrintCommand)) {
      for (const std::filesystem::path& job : PrintedJobs()) {
        if (!before.count(job)) output.printedPdf = job.string();
      }
    }
    if (!output.printedPdf.empty())
      output.printedText = CommandOutput("pdftotext -layout '" + output.printedPdf + "' -");
    window.Command(kExitCommand);
  } else {
    // Without a window there is nothing to send Exit to, and Wait could hang.
    report.Kill();
  }
  output.exitStatus = report.Wait();
  output.errors = report.ErrorText();
  std::filesystem::remove_all(folder);
  return output;
}
