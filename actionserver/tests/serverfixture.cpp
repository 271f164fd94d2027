// The fixture: real programs, private folders, a free port, waits on the server's output.
#include "actionserver/tests/serverfixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/tdp.h"

// Starts the real programs as child processes and talks to the server over its socket. A company
// is created by one program, given passwords by another run, and then served by a process whose
// output a reader thread gathers into a log guarded by a mutex. The constructor learns the port
// from that log, so clients can connect only after it returns. Client methods build requests as
// little-endian byte vectors whose first word is the total length, and the suite fixture shares
// one server among its tests.
extern char** environ;

namespace {

std::string Program(const std::string& name, const char* folder = "TARVO_BIN") {
  // posix_spawn does no PATH search, so the name must carry a folder; without the variable it
  // becomes "./name".
  const char* bin = std::getenv(folder);
  return std::string(bin != nullptr ? bin : ".") + "/" + name;
}

// Runs the program to its end with the text on its standard input and its output going to
// outputFile; the exit status.
int Run(const std::vector<std::string>& args, const std::string& input, const char* outputFile = "/dev/null") {
  int in[2];
  if (pipe(in) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  // The child must not keep the write end, or it would never see the end of its input after the
  // parent closes its own.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and yields -1, so comparing with 0 also catches
  // crashes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string MakeTemporaryFolder() {
  // mkdtemp replaces the six X's in place, so the pattern itself becomes the folder's name.
  std::string pattern = (std::filesystem::temp_directory_path() / "actionserver-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  // With the error code a failed removal is ignored instead of throwing out of a test that is
  // already over.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::string MakeSampleCompany(const std::string& folder) {
  const std::string company = folder + "/company";
  if (Run({Program("makesample"), company}, "") != 0) throw std::runtime_error("makesample failed");
  // Each password equals the lower-case user name; SignedOn relies on this.
  for (const char* user : {"manager", "clerk", "viewer", "checker"}) {
    if (!SetUserPassword(company, user, std::string(user) + "\n"))
      throw std::runtime_error("actionserver --set-password failed");
  }
  return company;
}

bool SetUserPassword(const std::string& company, const std::string& user, const std::string& input) {
  return Run({Program("actionserver"), "--set-password", company, user}, input) == 0;
}

std::string CheckDatabase(const std::string& company) {
  // The output lands beside the company folder, not in it, and is truncated on each run. The exit
  // status is dropped: callers judge the text, which they expect to begin with "ok:".
  const std::string output = company + "/../checker.txt";
  Run({Program("dbcheck", "TARVO_TEST_BIN"), company}, "", output.c_str());
  std::ifstream in(output);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ServerProcess::ServerProcess(const std::string& company, const std::vector<std::string>& extra) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Port 0 lets the system choose a free port, so servers can run side by side; the number is read
  // back from the log below.
  std::vector<std::string> args = {Program("actionserver"), "--port", "0", "--bind", "127.0.0.1"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(company);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent's copy of the write end is closed, the server's exit ends the pipe. Otherwise
  // read would block for ever and the destructor would hang in join.
  close(out[1]);
  if (spawned != 0) throw std::runtime_error("cannot start actionserver");
  out_ = out[0];
  // Draining the pipe all the time also keeps the server from blocking on a full pipe when no test
  // looks at the log.
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      std::lock_guard<std::mutex> hold(lock_);
      log_.append(buffer, static_cast<size_t>(n));
      changed_.notify_all();
    }
  });
  // Waiting for the newline ensures the first line is whole, so the port's digits are not cut
  // short.
  if (!WaitForLog("\n")) throw std::runtime_error("actionserver did not start");
  const std::string log = Log();
  // The last colon of the first line precedes the port: a line ending in ":40123" gives 40123, as
  // atoi stops at the newline.
  const size_t colon = log.rfind(':', log.find('\n'));
  port_ = static_cast<uint16_t>(std::atoi(log.c_str() + colon + 1));
}

ServerProcess::~ServerProcess() {
  // After Kill the pid is -1 and there is nothing left to stop. The process must end before the
  // join, because its exit is what lets the reader finish; the descriptor is closed only when the
  // reader no longer uses it.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  reader_.join();
  close(out_);
}

void ServerProcess::Kill() {
  kill(pid_, SIGKILL);
  int status = 0;
  // Reaping the process means it is gone when Kill returns, so the files can be examined as it
  // left them. Clearing the pid keeps the destructor from signalling a number the system may have
  // reused.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ServerProcess::Log() {
  std::lock_guard<std::mutex> hold(lock_);
  return log_;
}

bool ServerProcess::WaitForLog(const std::string& text, size_t from) {
  std::unique_lock<std::mutex> hold(lock_);
  // Returns false after 30 seconds without the text. Passing the log's earlier length as from
  // skips older matches.
  return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return log_.find(text, from) != std::string::npos; });
}

std::vector<uint8_t> Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// A reply too short for the word throws from at() instead of being read past its end. Each byte is
// widened before the shift, so a high top byte cannot overflow an int.
uint32_t ReadLe32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

Client::Client(uint16_t port) {
  TdpStartup();
  socket_ = platform::ConnectTcp("127.0.0.1", port, 10000);
  if (socket_ == platform::kInvalidSocket) throw std::runtime_error("cannot connect");
}

Client::~Client() { platform::CloseSocket(socket_); }

std::vector<uint8_t> Client::Transact(const std::vector<uint8_t>& request) {
  std::vector<uint8_t> reply(32798);
  int32_t received = 0;
  TdpTransact(socket_, request.data(), static_cast<int32_t>(request.size()), reply.data(),
              static_cast<int32_t>(reply.size()), &received);
  // The buffer is cut to the bytes received; if that count stays 0 the caller gets an empty
  // vector.
  reply.resize(static_cast<size_t>(received));
  return reply;
}

std::vector<uint8_t> Client::Action(const std::string& name, const std::string& data) {
  std::string text = "01WS1" + name + "0000000000" + data;
  // The length word counts itself: signing on as "manager manager" makes 32 bytes of text and a
  // length of 36.
  std::vector<uint8_t> request = Le32(static_cast<uint32_t>(text.size() + 4));
  request.insert(request.end(), text.begin(), text.end());
  return Transact(request);
}

bool Client::SignOn(const std::string& user, const std::string& password) {
  const std::vector<uint8_t> reply = Action("SO", user + " " + password);
  return reply.size() >= 8 && std::memcmp(reply.data() + 4, "ACK ", 4) == 0;
}

// Yields 26 bytes: 14 fixed ones, then sequence number, address at offset 18 and reply limit at
// 22. The leading length stays zero until the caller has appended the body.
std::vector<uint8_t> Client::Header(uint8_t code, uint32_t address, uint32_t replyMax, uint8_t match) {
  std::vector<uint8_t> request = {0, 0, 0, 0, '0', '2', 'W', 'S', 0, '0', '0', code, 0, match};
  for (uint32_t word : {static_cast<uint32_t>(sequence_++), address, replyMax}) {
    const std::vector<uint8_t> bytes = Le32(word);
    request.insert(request.end(), bytes.begin(), bytes.end());
  }
  return request;
}

std::vector<uint8_t> Client::KeyRequest(uint8_t code, const std::string& keys, uint32_t address, uint32_t replyMax,
                                        uint8_t match) {
  std::vector<uint8_t> request = Header(code, address, replyMax, match);
  // The key part has its own length word, which counts itself: one 56-byte key gives 60, and a
  // request of 26 + 60 = 86 bytes.
  const std::vector<uint8_t> length = Le32(static_cast<uint32_t>(keys.size() + 4));
  request.insert(request.end(), length.begin(), length.end());
  request.insert(request.end(), keys.begin(), keys.end());
  const std::vector<uint8_t> total = Le32(static_cast<uint32_t>(request.size()));
  std::copy(total.begin(), total.end(), request.begin());
  return Transact(request);
}

// Unlike KeyRequest this adds no length word before the body, since a record begins with its own
// size.
std::vector<uint8_t> Client::RecordRequest(uint8_t code, const std::vector<uint8_t>& record, uint32_t address,
                                           uint32_t replyMax) {
  std::vector<uint8_t> request = Header(code, address, replyMax, 0);
  request.insert(request.end(), record.begin(), record.end());
  const std::vector<uint8_t> total = Le32(static_cast<uint32_t>(request.size()));
  std::copy(total.begin(), total.end(), request.begin());
  return Transact(request);
}

std::vector<uint8_t> Client::Read(uint32_t address) { return RecordRequest(3, {0, 0, 0, 0}, address, 8192); }

std::string SampleKey(const std::string& keyType, const std::string& text) {
  std::string key = "HJ01" + keyType + text;
  // Pads with spaces to the fixed key width and cuts anything longer; a two-letter type leaves 50
  // characters for the text.
  key.resize(56, ' ');
  return key;
}

// The size must be at least 60, as the key fills bytes 4 to 59, and must fit 16 bits: 260 is
// stored as 4, 1. The key needs 56 bytes, which SampleKey provides.
std::vector<uint8_t> SampleRecord(const std::string& key, uint32_t size) {
  std::vector<uint8_t> record(size, 0);
  record[0] = static_cast<uint8_t>(size);
  record[1] = static_cast<uint8_t>(size >> 8);
  std::memcpy(record.data() + 4, key.data(), 56);
  return record;
}

std::string* SampleServerTest::folder_ = nullptr;
std::string* SampleServerTest::company_ = nullptr;
ServerProcess* SampleServerTest::server_ = nullptr;

void SampleServerTest::SetUpTestSuite() {
  folder_ = new std::string(MakeTemporaryFolder());
  company_ = new std::string(MakeSampleCompany(*folder_));
  server_ = new ServerProcess(*company_);
}

void SampleServerTest::TearDownTestSuite() {
  // The server is stopped before its folder is removed, so it is not still using the files.
  delete server_;
  RemoveFolder(*folder_);
  delete company_;
  delete folder_;
}

std::unique_ptr<Client> SampleServerTest::SignedOn(const std::string& user) {
  auto client = std::make_unique<Client>(server_->port());
  std::string password = user;
  std::transform(password.begin(), password.end(), password.begin(), [](unsigned char c) { return std::tolower(c); });
  // A refused sign-on marks the test as failed but still returns the connected client.
  EXPECT_TRUE(client->SignOn(user, password)) << user;
  return client;
}
