// Test fixture pieces shared by the action server's tests: a sample company made by
// makesample in a private folder, the real actionserver on a free loopback port with its
// log collected, and a client that speaks the record, file, search and action requests.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets/socket.h"

// A folder of its own under the system's temporary folder, removed at the end.
std::string MakeTemporaryFolder();
void RemoveFolder(const std::string& folder);

// makesample into folder/company with passwords set for every sample user (the user's
// name in lower case). Answers the company folder.
std::string MakeSampleCompany(const std::string& folder);
// actionserver --set-password with the text on its standard input; true when it succeeded.
bool SetUserPassword(const std::string& company, const std::string& user, const std::string& input);
// What the independent checker says of the company's database files ("ok: ..." when sound).
std::string CheckDatabase(const std::string& company);

class ServerProcess {
 public:
  // Starts actionserver on 127.0.0.1 port 0 and waits for its "serving" line.
  explicit ServerProcess(const std::string& company, const std::vector<std::string>& extra = {});
  ~ServerProcess();
  uint16_t port() const { return port_; }
  // Everything the server has logged so far.
  std::string Log();
  // Waits until the log holds the text at or after byte `from` (at most 30 s); true when it
  // does.
  bool WaitForLog(const std::string& text, size_t from = 0);
  // Ends the server at once (SIGKILL), as a crash would.
  void Kill();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  uint16_t port_ = 0;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string log_;
};

std::vector<uint8_t> Le32(uint32_t value);
uint32_t ReadLe32(const std::vector<uint8_t>& bytes, size_t at);

class Client {
 public:
  explicit Client(uint16_t port);
  ~Client();
  platform::Socket socket() const { return socket_; }
  // One request through the common library's transaction; the whole reply.
  std::vector<uint8_t> Transact(const std::vector<uint8_t>& request);
  // "01": the reply.
  std::vector<uint8_t> Action(const std::string& name, const std::string& data);
  bool SignOn(const std::string& user, const std::string& password);
  // "02" with a key part (56 or 112 bytes).
  std::vector<uint8_t> KeyRequest(uint8_t code, const std::string& keys, uint32_t address, uint32_t replyMax,
                                  uint8_t match = 0);
  // "02" with a record part (the record's size word first).
  std::vector<uint8_t> RecordRequest(uint8_t code, const std::vector<uint8_t>& record, uint32_t address,
                                     uint32_t replyMax);
  std::vector<uint8_t> Read(uint32_t address);
  int32_t sequence() const { return sequence_; }

 private:
  std::vector<uint8_t> Header(uint8_t code, uint32_t address, uint32_t replyMax, uint8_t match);
  platform::Socket socket_;
  int32_t sequence_ = 0;
};

// A 56-byte key: entity "HJ01", the key type, the text blank-padded.
std::string SampleKey(const std::string& keyType, const std::string& text);
// A record of the size with the key and its size word.
std::vector<uint8_t> SampleRecord(const std::string& key, uint32_t size);

// Tests of one suite share a sample company and its server, made when the suite starts.
class SampleServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // A connection signed on as the sample user (its password is its name in lower case).
  static std::unique_ptr<Client> SignedOn(const std::string& user);

  static std::string* folder_;
  static std::string* company_;
  static ServerProcess* server_;
};
