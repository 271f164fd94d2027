// Record requests as the client sends them, against a scripted server on loopback that keeps
// the request and answers with bytes of the test's making: the header and data forms, the
// reply checks and their fatal texts, and the trace line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/sockets/socket.h"
#include "platform/testing/test_process.h"

namespace {

using platform::testing::FirstShownBox;
using platform::testing::TestProcess;

// Accepts one client, keeps its one request and answers with the reply's bytes; stays
// until the client goes.
class ScriptedServer {
 public:
  // Port 0 lets the system choose a free port, which is read back before the thread starts. The
  // socket already listens when the constructor returns, so a client can connect even if Serve has
  // not reached its accept yet.
  explicit ScriptedServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = platform::ListenTcp("127.0.0.1", 0, 4);
    platform::SocketAddress address;
    platform::LocalAddress(listener_, &address);
    port_ = platform::AddressPort(address);
    thread_ = std::thread([this] { Serve(); });
  }
  // Joins only when Request() has not done so, and closes the listener last because Serve may
  // still be accepting on it. The wait ends only once a client has connected and gone.
  ~ScriptedServer() {
    if (thread_.joinable()) thread_.join();
    platform::CloseSocket(listener_);
  }
  uint16_t port() const { return port_; }
  // The request as it came, once the client has gone.
  std::string Request() {
    // The server thread writes request_ without a lock, so it may be read only after the join. A
    // thread can be joined once, so call this once for each server.
    thread_.join();
    return request_;
  }

 private:
  void Serve() {
    platform::Socket peer = platform::AcceptSocket(listener_);
    char chunk[4096];
    // A request can arrive in several pieces, so they are appended until the client closes (0) or
    // the receive fails (negative).
    for (int32_t got; (got = platform::ReceiveSocket(peer, chunk, sizeof chunk)) > 0;) {
      request_.append(chunk, static_cast<size_t>(got));
      // The first four bytes state the request's full length, themselves included: a 30-byte read
      // is answered when exactly 30 bytes are in. Receiving goes on afterwards, so surplus bytes
      // would show up in the kept request.
      if (request_.size() >= 4 &&
          request_.size() == platform::bytes::GetU32(reinterpret_cast<const uint8_t*>(request_.data())))
        platform::SendSocket(peer, reply_.data(), static_cast<int32_t>(reply_.size()));
    }
    platform::CloseSocket(peer);
  }

  std::string reply_;
  std::string request_;
  platform::Socket listener_;
  uint16_t port_ = 0;
  std::thread thread_;
};

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(bytes.data()), value);
  return bytes;
}

// A reply: 14 bytes after the length word, the result, 4 bytes, the data length word and
// the data; lengthWord 0 states the true length.
std::string Reply(uint32_t result, uint32_t dataLength, const std::string& data, uint32_t lengthWord = 0) {
  // The data length counts its own word: 4 means no data and 60 means a 56-byte key. It is not
  // checked against the data, so a test can state a false one. Without data the reply is 4 + 14 +
  // 4 + 4 + 4 = 30 bytes.
  std::string body = std::string(14, 'h') + U32(result) + std::string(4, 'h') + U32(dataLength) + data;
  return U32(lengthWord != 0 ? lengthWord : static_cast<uint32_t>(4 + body.size())) + body;
}

// Pads to the 56 bytes of a record key. The start must not be longer, because the unsigned
// subtraction would wrap.
std::string Key(const std::string& start) { return start + std::string(56 - start.size(), ' '); }

// Binary data is compared as hex so that a mismatch prints readably. The unsigned char keeps bytes
// from 80 up at two digits, where a negative char would be widened to more.
std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    text += digits;
  }
  return text;
}

// What one run leaves behind: the exit code (-1 when the client did not exit normally), its
// standard output, the first line of its first box and the raw request bytes.
struct ClientRun {
  int exitCode;
  std::string out;
  std::string box;
  std::string request;
};

// Runs the helper client with the arguments after the port against a server that answers
// with the reply.
ClientRun Send(const std::string& reply, const std::vector<std::string>& arguments, const std::vector<std::string>& env = {}) {
  // The server comes first because its port is the client's first argument.
  ScriptedServer server(reply);
  std::vector<std::string> args{std::to_string(server.port())};
  args.insert(args.end(), arguments.begin(), arguments.end());
  TestProcess client("qfm_record_request_helper", args, env);
  ClientRun run;
  // The output is drained before the wait, since a client blocked on a full pipe would never exit.
  run.out = client.ReadRest();
  const int status = client.Wait();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.box = FirstShownBox(client.ErrorText()).text;
  // Without a carriage return find gives npos, and substr then keeps the whole text.
  run.box = run.box.substr(0, run.box.find('\r'));
  // Comes after the client's exit, because the server thread finishes only when the connection
  // closes.
  run.request = server.Request();
  return run;
}

// Relies on the low byte being stored first: 64 is 40 00 00 00, and its first two bytes still hold
// 64.
std::string U16(uint16_t value) { return U32(value).substr(0, 2); }

const std::string kKey = Key("010109KEY");
const std::string kHighKey = Key("010109ZZZ");

// The header the client writes: workstation W00, instance 05, authority 7.
std::string Header(uint32_t total, uint8_t code, uint8_t match, uint32_t address, uint32_t replyMax) {
  // The header is 4 + 7 + 3 + 12 = 26 bytes. A request with one key therefore totals 26 + 4 + 56 =
  // 86, one with a key pair 142, and a read with an empty data word 30.
  return U32(total) + "02W0005" + std::string(1, static_cast<char>(code)) + '\0' +
         std::string(1, static_cast<char>(match)) + U32(7) + U32(address) + U32(replyMax);
}

// Instance 105 is expected in the header as the two characters 05.
const std::vector<std::string> kClient = {"AUTHORITY=7", "INSTANCE=105"};

TEST(RecordRequests, HeadersAndDataForms) {
  // 2 + 2 + 56 + 4 = 64 bytes, the size the first word states. A write sends these bytes straight
  // after the header with no data length word between, hence its total of 26 + 64 = 90.
  const std::string record = U16(64) + U16(0) + kKey + "BODY";
  // A read's buffer starts with the reply's data length word, so only the 60 bytes after it are
  // given to Reply as data.
  const std::string readBack = U32(64) + kKey + "BODY";
  struct Case {
    const char* what;
    // In order: request code, address, reply maximum, match count and the form of data the helper
    // passes.
    std::vector<std::string> arguments;
    std::string reply;
    std::string request;
    std::string out;
  } cases[] = {
      {"a key", {"8", "0", "4", "0", "key"}, Reply(3072, 4, ""), Header(86, 8, 0, 0, 4) + U32(60) + kKey,
       "result 3072\ndata \n"},
      {"a key pair", {"11", "0", "32772", "0", "pair"}, Reply(0, 4, ""),
       Header(142, 11, 0, 0, 32772) + U32(116) + kKey + kHighKey, "result 0\ndata \n"},
      {"a key that comes back", {"12", "2048", "56", "6", "keyinto"}, Reply(4096, 60, Key("010109NEXT")),
       Header(86, 12, 6, 2048, 56) + U32(60) + kKey, "result 4096\ndata " + Hex(Key("010109NEXT")) + "\n"},
      {"a read", {"3", "2048", "64", "0", "read"}, Reply(2048, 64, readBack.substr(4)),
       Header(30, 3, 0, 2048, 64) + U32(0), "result 2048\ndata " + Hex(readBack) + "\n"},
      {"a write", {"2", "2048", "4", "0", "record"}, Reply(2048, 4, ""), Header(90, 2, 0, 2048, 4) + record,
       "result 2048\ndata " + Hex(record) + "\n"},
  };
  for (const Case& c : cases) {
    ClientRun run = Send(c.reply, c.arguments, kClient);
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.box;
    EXPECT_EQ(Hex(run.request), Hex(c.request)) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
  }
}

// The "keyinto" form also takes the reply into the key buffer, and the printed data shows what the
// buffer holds afterwards: zeros, the returned key or the untouched key, depending on the request
// code.
TEST(RecordRequests, KeysComeBackInPlace) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string reply;
    std::string key;
  } cases[] = {
      {"a limited step without a key leaves bytes 4-55 zero", {"12", "2048", "56", "6", "keyinto"},
       Reply(0, 4, ""), std::string(56, '\0')},
      {"a prefix look-up is not held to its reply maximum", {"16", "0", "4", "0", "keyinto"},
       Reply(5120, 60, Key("010109KEYS")), Key("010109KEYS")},
      {"a find of a missing key changes nothing", {"8", "0", "4", "0", "keyinto"}, Reply(0, 4, ""), kKey},
  };
  for (const Case& c : cases) {
    ClientRun run = Send(c.reply, c.arguments, kClient);
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.box;
    EXPECT_NE(run.out.find("data " + Hex(c.key) + "\n"), std::string::npos) << c.what << ": " << run.out;
  }
}

// Each reply breaks one length rule. In the second case 5 extra bytes follow a 30-byte reply,
// giving 35 read against 30 stated; in the sixth the data word claims 60 when only its own 4 bytes
// came.
TEST(RecordRequests, RepliesThatDoNotFitEndTheClient) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string reply;
    std::string box;
  } cases[] = {
      {"a read at address 0", {"3", "0", "64", "0", "read"}, Reply(0, 4, ""), "NRV_READ at DiskAddress = 0"},
      {"bytes past the length word", {"8", "0", "4", "0", "key"}, Reply(0, 4, "") + "extra",
       "TdpTransact 35 bytes read when 30 asked for"},
      {"a read of no bytes", {"3", "2048", "64", "0", "read"}, Reply(2048, 4, ""), "NRV_READ received 0 bytes"},
      {"a read too large for its buffer", {"3", "2048", "64", "0", "read"}, Reply(2048, 100, std::string(96, 'r')),
       "NRV_READ address 2048, record too large (100 bytes)"},
      {"a data length below its own word", {"12", "2048", "56", "6", "keyinto"}, Reply(0, 3, ""),
       "NRV_Request, data size from action = 3, Key = " + kKey},
      {"a data length past the bytes that came", {"12", "2048", "56", "6", "keyinto"}, Reply(0, 60, ""),
       "NRV_Request, data size from action = 60, Key = " + kKey},
      {"data beyond the reply maximum", {"8", "0", "4", "0", "keyinto"}, Reply(0, 60, kKey),
       "NRV_Request, data size in action reponse 60, larger than 4"},
  };
  for (const Case& c : cases) {
    ClientRun run = Send(c.reply, c.arguments, kClient);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_EQ(run.box, c.box) << c.what;
  }
}

TEST(RecordRequests, TraceLines) {
  // A copy, so that tracing stays off in the other tests.
  std::vector<std::string> env = kClient;
  env.push_back("TRACE=1");
  struct Case {
    std::vector<std::string> arguments;
    // A key request shows its key and no data. A write leaves the key empty and shows the record
    // from byte 4 on, past the size word and the two bytes after it.
    std::string line;
  } cases[] = {
      {{"17", "0", "4", "0", "key"}, "trace: NRV_Request: ?????????, Key = " + kKey + ", Size 56, Address 0, Data = "},
      {{"2", "2048", "4", "0", "record"},
       "trace: NRV_Request: NRV_WRITE, Key = , Size 64, Address 2048, Data = " + kKey + "BODY"},
  };
  for (const Case& c : cases) {
    ClientRun run = Send(Reply(0, 4, ""), c.arguments, env);
    EXPECT_EQ(run.exitCode, 0) << run.box;
    // The trace is written before the result, so it is the first line of the output.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.line);
  }
}

}  // namespace
