// The Tdp client against a scripted server on loopback: transactions with progress frames
// driving a stand-in progress child found through the desktop, complete sends, connects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "platform/processes/environment.h"
#include "platform/sockets/socket.h"
#include "platform/testing/test_process.h"

namespace {

// Set at namespace scope, so it is in force before any test starts a child.
const bool private_desktop = platform::testing::UsePrivateDesktop();

// The length word counts its own four bytes: "02hello" gives 11, an empty body 4.
std::string Message(const std::string& body) {
  std::string message(4, '\0');
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(message.data()), static_cast<uint32_t>(4 + body.size()));
  return message + body;
}

// The body holds "PRG" at 0, the four-character percent at 15 and the caption at 52, padded with
// blanks to 116. With the length word a frame is 120 bytes.
std::string ProgressFrame(const std::string& percent, const std::string& caption) {
  std::string body = "PRG" + std::string(12, '.') + percent + std::string(33, '.') + caption;
  body.resize(116, ' ');
  return Message(body);
}

// The listeners ask for port 0 and let the system choose, so the real port has to be read back.
uint16_t PortOf(platform::Socket socket) {
  platform::SocketAddress address;
  platform::LocalAddress(socket, &address);
  return platform::AddressPort(address);
}

// Accepts one client, reads one whole request into `request`, then sends each piece with
// a separate send.
struct ScriptedServer {
  // Listens from construction on, so a client can connect before the thread reaches its accept.
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 4);
  std::string request;
  std::thread thread;

  void Serve(std::vector<std::string> pieces) {
    // The pieces are copied into the thread, as the caller's list is gone once Serve returns; the
    // server object itself must stay in place until the join.
    thread = std::thread([this, pieces] {
      platform::Socket peer = platform::AcceptSocket(listener);
      char chunk[4096];
      // The length can be read only once four bytes are in, so the size test comes first. A peer
      // that closes early ends the loop.
      while (request.size() < 4 ||
             request.size() < platform::bytes::GetU32(reinterpret_cast<const uint8_t*>(request.data()))) {
        int32_t got = platform::ReceiveSocket(peer, chunk, sizeof chunk);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      for (const std::string& piece : pieces) {
        platform::SendSocket(peer, piece.data(), static_cast<int32_t>(piece.size()));
        // The pause gives the client time to receive each piece by itself; sends close together
        // could arrive as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      platform::CloseSocket(peer);
    });
  }
  ~ScriptedServer() {
    // Tests that read `request` have joined already. The listener is closed after the join because
    // the thread accepts on it.
    if (thread.joinable()) thread.join();
    platform::CloseSocket(listener);
  }
};

// A private folder holding "zov" as the stand-in progress program, made the current
// folder so that the transaction's child finds it; the stand-in's log lives there too.
struct ProgressSandbox {
  std::filesystem::path folder;
  // Initialised before the constructor's body changes the current folder, so it holds the folder
  // to go back to.
  std::filesystem::path previous = std::filesystem::current_path();
  ProgressSandbox() {
    char name[] = "/tmp/tdp-progress-XXXXXX";
    folder = mkdtemp(name);
    std::filesystem::create_symlink(platform::testing::TestProgram("tdp_progress_standin"), folder / "zov");
    // Children get the process's environment table, which is read from the system's once:
    // a later setenv would not reach the second child.
    platform::SetEnvironmentVariable("TDP_PROGRESS_LOG", (folder / "log").string());
    std::filesystem::current_path(folder);
  }
  ~ProgressSandbox() {
    // Leaves the folder before deleting it.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
  // The log once the stand-in has written its last command.
  std::string Log() {
    // The child writes on its own time, so the log is read anew up to 200 times, 50 ms apart,
    // about ten seconds in all.
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(folder / "log");
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("command -1\n") != std::string::npos) return text.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(no end command)";
  }
};

// An empty text means connected; the socket is then kept by the client and fetched from it.
int32_t ConnectTo(ScriptedServer& server) {
  EXPECT_STREQ(TdpClientConnect(0, "127.0.0.1", PortOf(server.listener), 0, 1, 0), "");
  return TdpClientSocket();
}

TEST(TdpTransact, ProgressFramesDriveTheProgressChildAndOnlyTheReplyIsReturned) {
  ProgressSandbox sandbox;
  ScriptedServer server;
  std::string reply = Message(std::string(26, 'r'));
  // The second frame and the reply come in one piece: the reply behind the frame is kept.
  server.Serve({ProgressFrame("  10", "Posting ledgers"), ProgressFrame("  55", "Posting ledgers") + reply});
  std::string request = Message("02hello");
  char buffer[1024];
  int32_t received = -1;
  EXPECT_EQ(TdpTransact(ConnectTo(server), request.data(), static_cast<int32_t>(request.size()), buffer,
                        sizeof buffer, &received),
            1);
  // 26 bytes of body and the length word.
  ASSERT_EQ(received, 30);
  EXPECT_EQ(std::string(buffer, 30), reply);
  // A percentage is logged as 10000 plus its value, so 55 is 10055, and -1 ends the child. The
  // first frame's 10 has no line of its own in the expected log.
  EXPECT_EQ(sandbox.Log(), "script ProgressBar.zov\ncaption Posting ledgers\ncommand 10055\ncommand -1\n");
  // The join makes it sound to read what the server's thread stored.
  server.thread.join();
  EXPECT_EQ(server.request, request);
}

// Each transaction starts its own child; the second is found as the first was.
TEST(TdpTransact, ALaterTransactionFindsItsOwnProgressChild) {
  ProgressSandbox sandbox;
  ScriptedServer server;
  std::string reply = Message("done");
  server.Serve({ProgressFrame("   5", "Closing period"), ProgressFrame(" 100", "Closing period"), reply});
  std::string request = Message("02again");
  char buffer[1024];
  int32_t received = -1;
  TdpTransact(ConnectTo(server), request.data(), static_cast<int32_t>(request.size()), buffer, sizeof buffer,
              &received);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(received)), reply);
  EXPECT_EQ(sandbox.Log(), "script ProgressBar.zov\ncaption Closing period\ncommand 10100\ncommand -1\n");
}

TEST(TdpTransact, RepliesArriveWholeHoweverTheyAreCut) {
  // 3004 bytes with the length word, sent as 2, 1000 and 2002, so the first piece holds only half
  // of the length.
  std::string big = Message(std::string(3000, 'b'));
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string reply;
  } cases[] = {
      {"length word only", {Message("")}, Message("")},
      {"length word split", {big.substr(0, 2), big.substr(2, 1000), big.substr(1002)}, big},
  };
  for (const Case& c : cases) {
    ScriptedServer server;
    server.Serve(c.pieces);
    std::string request = Message("05");
    std::vector<char> buffer(8196);
    int32_t received = -1;
    TdpTransact(ConnectTo(server), request.data(), static_cast<int32_t>(request.size()), buffer.data(),
                static_cast<int32_t>(buffer.size()), &received);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(received)), c.reply) << c.name;
  }
}

// A frame shorter than its fields, sent in one piece with the reply: the caption is not
// read from the reply's bytes, and the reply behind the frame is not lost. No progress
// program can be found here, so the warning shows the command line with the caption.
TEST(TdpTransact, AShortFrameIsNotReadPastAndBytesAfterItAreKept) {
  char name[] = "/tmp/tdp-noprogress-XXXXXX";
  std::filesystem::path folder = mkdtemp(name);
  std::filesystem::path previous = std::filesystem::current_path();
  std::string path = platform::GetEnvironmentVariable("PATH").value_or("");
  std::filesystem::current_path(folder);
  // Both the current folder and PATH are now this empty folder, so the search for the progress
  // program must fail.
  platform::SetEnvironmentVariable("PATH", folder.string());
  ScriptedServer server;
  std::string reply = Message(std::string(200, 'x'));
  // This frame is 22 bytes long and ends with its percentage. The place where a caption would
  // start already lies in the reply's x's, so reading on would put them in the warning instead of
  // "".
  server.Serve({Message("PRG" + std::string(12, '.') + "  4") + reply});
  std::string request = Message("02");
  char buffer[1024];
  int32_t received = -1;
  testing::internal::CaptureStderr();
  TdpTransact(ConnectTo(server), request.data(), static_cast<int32_t>(request.size()), buffer, sizeof buffer,
              &received);
  std::string warning = testing::internal::GetCapturedStderr();
  // Restored before the checks, so that later tests find their programs whatever the outcome.
  platform::SetEnvironmentVariable("PATH", path);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(received)), reply);
  EXPECT_NE(warning.find("Failed to CreateProcess zov.exe ProgressBar.zov \"\" because ERROR_FILE_NOT_FOUND"),
            std::string::npos)
      << warning;
}

TEST(TdpTransact, FileChunkRequestCarriesOffsetFlagAndTerminatedName) {
  ScriptedServer server;
  server.Serve({Message("file bytes")});
  ConnectTo(server);
  std::vector<char> reply(kTdpFileChunkReply);
  int32_t received = 0;
  TdpFileChunkRequest(".\\reports.txt", reply.data(), &received, 70000, 1);
  server.thread.join();
  std::string expected(4, '\0');
  // 4 for the length, 2 for the code, 4 each for offset and flag and 1 for the terminator make 15;
  // the name has 13 characters.
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(expected.data()), 15 + 13);
  expected += "03";
  // 70000 is 0x00011170, sent low byte first, followed by the flag 1 in the same form.
  expected += std::string("\x70\x11\x01\x00\x01\x00\x00\x00", 8);
  expected += std::string(".\\reports.txt") + '\0';
  EXPECT_EQ(server.request, expected);
  EXPECT_EQ(received, 14);
}

TEST(TdpClientSend, ALargeSendOnANonBlockingSocketReachesThePeerWhole) {
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 1);
  platform::Socket client = platform::ConnectTcp("127.0.0.1", PortOf(listener), 5000);
  platform::Socket peer = platform::AcceptSocket(listener);
  platform::SetSocketNonBlocking(client, true);
  std::string data(70000, '\0');
  // The changing byte pattern makes a lost or repeated stretch show up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string arrived;
  std::thread reader([&] {
    // The late start lets the socket buffers fill, so the sender may meet a full socket and must
    // carry on until all 70000 bytes are gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char chunk[1000];
    for (int32_t got; arrived.size() < data.size() && (got = platform::ReceiveSocket(peer, chunk, sizeof chunk)) > 0;) {
      arrived.append(chunk, static_cast<size_t>(got));
    }
  });
  EXPECT_EQ(TdpClientSend(client, data.data(), static_cast<int32_t>(data.size()), false), 70000);
  reader.join();
  EXPECT_TRUE(arrived == data);
  for (platform::Socket s : {client, peer, listener}) platform::CloseSocket(s);
}

// The port was just given out by the system and released, so a connect to it is normally refused.
uint16_t ClosedPort() {
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 1);
  uint16_t port = PortOf(listener);
  platform::CloseSocket(listener);
  return port;
}

TEST(TdpConnect, AClosedPortGivesTheRefusalAsTextOrAsTheFatalBox) {
  std::string port = std::to_string(ClosedPort());
  EXPECT_EQ(std::string(TdpClientConnect(0, "127.0.0.1", std::stoi(port), 0, 0, 0)),
            "Cannot connect to 127.0.0.1 because WSAECONNREFUSED");
  // A failed connect leaves no socket behind.
  EXPECT_EQ(TdpClientSocket(), 0);

  // The fatal form ends its process with status 1, so it runs in a helper program whose error text
  // is read afterwards.
  platform::testing::TestProcess helper("tdp_connect_helper", {port});
  EXPECT_EQ(helper.ReadLine(30000), "");
  int status = helper.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(helper.ErrorText().find("Cannot connect to \"127.0.0.1\" because WSAECONNREFUSED\r\n\nCheck to see if the "
                                    "Action server process is running on your TARVO server."),
            std::string::npos)
      << helper.ErrorText();
}

TEST(TdpAddresses, PeerAddressTextsAndTheirEmptyForms) {
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 1);
  platform::Socket client = platform::ConnectTcp("127.0.0.1", PortOf(listener), 5000);
  EXPECT_STREQ(SocketPeerAddress(client), "127.0.0.1");
  // Each part is padded to three digits and the dots are dropped.
  EXPECT_STREQ(PeerAddress12(client), "127000000001");
  // A listening socket has no peer, which gives the all-zero forms.
  EXPECT_STREQ(SocketPeerAddress(listener), "0.0.0.0");
  EXPECT_STREQ(PeerAddress12(listener), "000000000000");
  platform::CloseSocket(client);
  platform::CloseSocket(listener);
}

}  // namespace
