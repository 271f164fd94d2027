// Runs a report program headless as a user would: without host and port, so its output goes
// to its own window. Once the title says "Completed at" the runner chooses Save as Text and
// Print, the dialogs answered by an answer-policy file of its own (Print on the file
// printer), hands back the saved text and the printed document's, and exits the report
// (answering its exit question).
#pragma once
#include <string>
#include <vector>

struct ReportOutput {
  bool completed = false;               // the title said "Completed at"
  std::string title;                    // the window's title then
  std::string savedText;                // the bytes of the saved text file
  std::vector<std::string> savedLines;  // the same split at CR LF
  std::string printedPdf;               // the file printer's job; empty when none came
  std::string printedText;              // its text as pdftotext -layout gives it
  int exitStatus = -1;                  // as waitpid gives it
  std::string errors;                   // standard error
};

// `environment`: "NAME=value" entries added to the test's own.
ReportOutput RunReport(const std::string& program, const std::vector<std::string>& args = {},
                       const std::vector<std::string>& environment = {});
