// The form tests' world: one sample company served by the real actionserver, form files
// written into its files folder, and qfmdump run against it from a folder of the test's
// own, as the client reads forms.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actionserver/tests/serverfixture.h"
#include "platform/testing/test_process.h"

using platform::testing::FirstShownBox;
using platform::testing::ShownBox;
using platform::testing::TestProcess;

struct DumpRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads what the program writes until it ends.
DumpRun Finish(TestProcess& program);

// qfmdump in the build's program folder.
std::string QfmDumpPath();

class FormServer {
 public:
  FormServer();
  ~FormServer();
  // Writes a form file (a path beneath the files folder, '/'-separated) with its text.
  void WriteForm(const std::string& name, const std::string& text);
  std::string FormPath(const std::string& name) const { return company_ + "/files/" + name; }
  // A new empty folder to run the client in.
  std::string NewClientFolder();
  // qfmdump's arguments: the options before host and port (such as "--tokens"), the form.
  std::vector<std::string> DumpArguments(const std::vector<std::string>& options, const std::string& form);
  // qfmdump run in the folder; what it printed and its exit code.
  DumpRun Dump(const std::string& folder, const std::vector<std::string>& options, const std::string& form);
  ServerProcess& server() { return *server_; }
  // Starts a new server on the same company (after the old one was killed).
  void Restart();

 private:
  std::string folder_;
  std::string company_;
  std::unique_ptr<ServerProcess> server_;
  int clients_ = 0;
};

// Tests of one suite share a server, made when the suite starts.
class FormServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { forms_ = new FormServer(); }
  static void TearDownTestSuite() {
    delete forms_;
    forms_ = nullptr;
  }
  // The form text served as form.qfm, compiled by qfmdump in a new client folder.
  static DumpRun Compile(const std::string& text) {
    forms_->WriteForm("form.qfm", text);
    return forms_->Dump(forms_->NewClientFolder(), {}, "form.qfm");
  }
  static FormServer* forms_;
};
