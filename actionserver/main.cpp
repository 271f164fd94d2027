// actionserver: serves one company folder to the suite's programs over TCP.
//   actionserver [--port N] [--bind ADDRESS] [--progress-ms N] [--sign-on-seconds N]
//                [--most-connections N] FOLDER
//   actionserver --set-password FOLDER USER      (the password is read from standard input)
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "actionserver/company.h"
#include "actionserver/listener.h"
#include "actionserver/passwords.h"
#include "actionserver/requestlog.h"

namespace {

// Turns the command line into one of two runs: setting a user's password, or serving a company
// folder until RunServer returns. Main parses the arguments, opens the company and passes it with
// the options to RunServer; the password form goes to SetPasswordCommand instead. OpenCompany and
// SetPassword report failure as a text, empty for success. Such a failure ends in exit code 1, a
// malformed command line in 2.
int Usage() {
  std::fprintf(stderr,
               "usage: actionserver [--port N] [--bind ADDRESS] [--progress-ms N] [--sign-on-seconds N]\n"
               "                   [--most-connections N] FOLDER\n"
               "       actionserver --set-password FOLDER USER   (password on standard input)\n");
  return 2;
}

// strtol stops at the first character it cannot use, so end must have moved and must stand on the
// closing zero: "80x" and "" both fail. A number too large for long comes back as LONG_MAX, which
// is above the limits used here.
bool ReadNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == 0 && *value >= low && *value <= high;
}

int SetPasswordCommand(const std::string& folder, const std::string& user) {
  std::string line;
  std::getline(std::cin, line);
  const std::string password = TrimmedPassword(line);
  Company company;
  std::string failure = OpenCompany(company, folder);
  if (failure.empty()) {
    std::string upper = user;
    // CheckPassword compares names exactly, so the password is stored under the same capitals that
    // UserAuthority is asked about. The cast to unsigned char keeps toupper defined for bytes
    // above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (UserAuthority(company, upper) < 0) {
      failure = "the company has no user " + upper;
    } else {
      failure = SetPassword(company.usersFile, upper, password);
    }
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "actionserver: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--set-password") return SetPasswordCommand(argv[2], argv[3]);
  ListenOptions options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long value = 0;
    // A missing or out-of-range value fails its branch and ends in Usage, since the folder branch
    // takes nothing that begins with a dash. The range also keeps the cast exact: 65535 still fits
    // uint16_t.
    if (arg == "--port" && i + 1 < argc && ReadNumber(argv[i + 1], 0, 65535, &value)) {
      options.port = static_cast<uint16_t>(value);
      ++i;
    } else if (arg == "--bind" && i + 1 < argc) {
      options.address = argv[++i];
    } else if (arg == "--progress-ms" && i + 1 < argc && ReadNumber(argv[i + 1], 0, 3600000, &value)) {
      options.serve.progressInterval = std::chrono::milliseconds(value);
      ++i;
    } else if (arg == "--most-connections" && i + 1 < argc && ReadNumber(argv[i + 1], 1, 100000, &value)) {
      options.mostConnections = static_cast<int32_t>(value);
      ++i;
    } else if (arg == "--sign-on-seconds" && i + 1 < argc && ReadNumber(argv[i + 1], 1, 86400, &value)) {
      options.serve.signOnLimit = std::chrono::seconds(value);
      ++i;
    } else if (folder.empty() && !arg.empty() && arg[0] != '-') {
      folder = arg;
    } else {
      return Usage();
    }
  }
  if (folder.empty()) return Usage();
  Company company;
  const std::string failure = OpenCompany(company, folder);
  if (!failure.empty()) {
    std::fprintf(stderr, "actionserver: cannot serve %s: %s\n", folder.c_str(), failure.c_str());
    return 1;
  }
  return RunServer(company, options);
}

}  // namespace

int main(int argc, char** argv) {
  // Failures of the database files while the company opens (or while a password is set);
  // once serving, each request answers its own.
  try {
    return Main(argc, argv);
  } catch (const dbfiles::Failure& failure) {
    std::fprintf(stderr, "actionserver: %s\n", FailureText(failure).c_str());
    return 1;
  }
}
