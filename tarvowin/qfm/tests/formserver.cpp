// The form tests' server, client folders and qfmdump runs.
#include "tarvowin/qfm/tests/formserver.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// One definition for the static member; it stays null until a suite starts and makes its server.
FormServer* FormServerTest::forms_ = nullptr;

DumpRun Finish(TestProcess& program) {
  DumpRun run;
  // Output is read to its end before Wait, since a program blocked on a full pipe would never
  // exit.
  run.out = program.ReadRest();
  run.err = program.ErrorText();
  int status = program.Wait();
  // A program ended by a signal has no exit code, so it gives -1, which no normal exit can
  // produce.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string QfmDumpPath() {
  const char* bin = std::getenv("TARVO_BIN");
  return std::string(bin != nullptr ? bin : ".") + "/qfmdump";
}

FormServer::FormServer() : folder_(MakeTemporaryFolder()), company_(MakeSampleCompany(folder_)) {
  std::filesystem::create_directories(company_ + "/files");
  Restart();
}

FormServer::~FormServer() {
  server_.reset();
  RemoveFolder(folder_);
}

void FormServer::Restart() {
  // The old server goes first; assigning alone would start the new one while the old still ran on
  // the same company.
  server_.reset();
  server_ = std::make_unique<ServerProcess>(company_);
}

void FormServer::WriteForm(const std::string& name, const std::string& text) {
  std::filesystem::path path = FormPath(name);
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the whole text is written before a
  // client asks for it.
  std::ofstream(path, std::ios::binary) << text;
}

std::string FormServer::NewClientFolder() {
  std::string folder = folder_ + "/client" + std::to_string(++clients_);
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::string> FormServer::DumpArguments(const std::vector<std::string>& options, const std::string& form) {
  std::vector<std::string> args = options;
  args.insert(args.end(), {"127.0.0.1", std::to_string(server_->port()), form});
  return args;
}

DumpRun FormServer::Dump(const std::string& folder, const std::vector<std::string>& options, const std::string& form) {
  TestProcess dump(QfmDumpPath(), DumpArguments(options, form), {}, folder);
  return Finish(dump);
}
