// Runs a report program headless as a user would: without host and port, so its output goes
// to its own window. Once the title says "Completed at" the runner chooses Save as Text and
// Print, the dialogs answered by an answer-policy file of its own (Print on the file
// printer), hands back the saved text and the printed document's, and exits the report
// (answering its exit question).
#pragma once
#include <cstdint>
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

// The road without host and port against a real actionserver: the runner gives the user a
// password of its own, signs a client on as the user, asks it for a ticket ("TK") and runs
// the report with ServerHost, TCPPort, UserKey (entity, "08", user), Authority,
// SignOnTicket, TARVO_HEADLESS and the clock stopped at Wed Mar 17 10:00:00 2021. The
// client stays signed on until the report has ended.
struct ServerRoad {
  std::string company;  // the folder the server serves
  uint16_t port = 0;
  std::string entity = "HJ01";
  std::string user = "MANAGER";
  int32_t authority = 9;
  // The ticket the report gets: the client's, none, one no server issued, or one whose
  // connection closed before the report started.
  enum class Ticket { Live, None, Wrong, Closed } ticket = Ticket::Live;
};
ReportOutput RunReportOnServer(const std::string& program, const ServerRoad& road,
                               const std::vector<std::string>& args = {},
                               const std::vector<std::string>& environment = {});
