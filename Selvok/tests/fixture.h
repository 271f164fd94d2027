// The real programs for selvok's tests: the sample company made by makesample in a private
// folder, certificates made by the openssl command, and selvok itself on a free loopback
// port with its console log collected.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A folder of its own under the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The sample company in folder/company (its web folder is company/HJ01); answers its path.
std::string MakeSampleCompany(const std::string& folder);

// Certificates in a folder: a self-signed "localhost"; and a root "Test Root" that signed
// "Test Intermediate", which signed the leaf "intermediate-leaf" (key leaf.key).
struct Certificates {
  explicit Certificates(const std::string& folder);
  std::string selfSigned, selfSignedKey;
  std::string root, intermediate, leaf, leafKey;
};

// What a suite of selvok tests serves: the sample company and the certificates, in a
// folder of their own.
struct SampleSite {
  SampleSite() : company(MakeSampleCompany(folder.path())), certificates(folder.path()) {}
  // A file of the company's web folder.
  std::string Web(const std::string& name) const { return company + "/HJ01/" + name; }
  TemporaryFolder folder;
  const std::string company;
  const Certificates certificates;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs a program in a folder to its end; its standard output and exit code.
std::pair<std::string, int> RunProgram(const std::vector<std::string>& args, const std::string& folder,
                                       const Environment& environment = {});

// The selvok program's path.
std::string SelvokPath();

// A program folder of its own: selvok and zov (linked to the built ones, so that each finds
// this folder as its own) and a ws folder holding the sample web scripts.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::string& path);
  const std::string& path() const { return path_; }
  std::string Selvok() const { return path_ + "/selvok"; }
  // Writes a script into the ws folder; answers its path.
  std::string WriteScript(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

class SelvokProcess {
 public:
  // Starts selvok in the working folder with company id HJ01 on 127.0.0.1 and a free port,
  // the settings given added to its environment, and waits for "Running . . .".
  SelvokProcess(const std::string& workingFolder, const std::string& certificate, const std::string& key,
                const std::string& bundle, const Environment& settings = {}, const std::string& program = SelvokPath());
  ~SelvokProcess();
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool Running() const;
  std::string Log();
  // Waits until the log holds the text at or after offset `from` (at most 20 s); true when it does.
  bool WaitForLog(const std::string& text, size_t from = 0);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  uint16_t port_ = 0;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string log_;
};
