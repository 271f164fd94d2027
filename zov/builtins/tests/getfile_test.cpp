// getfile against a stand-in file server on loopback: the requests it sends, chunk by chunk,
// and the local file it leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "platform/sockets/socket.h"
#include "zov/builtins/getfile_builtin.h"
#include "zov/core/heap.h"
#include "zov/core/tree.h"

namespace {

// A server thread answers getfile's requests from a string and records each one, while the test
// thread runs the builtin over a real loopback connection. Fetch connects, installs the socket as
// the TDP client socket, calls the builtin's node and closes the connection, which ends the
// server's loop. It then joins the thread, and only after that do the tests read the recorded
// requests, so the list needs no lock.
struct ChunkRequest {
  uint32_t offset;
  uint32_t continuation;
  std::string name;
};

// Serves "03" requests from one client: each reply holds up to chunk bytes of the file at the
// asked offset; a reply of only its length word past the end (or for a missing file).
struct FileServer {
  // Port 0 lets the system choose a free port, which Port reads back. The socket is already
  // listening when the constructor returns, so a client may connect before the thread reaches its
  // accept.
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 1);
  std::string file;
  size_t chunk;
  std::vector<ChunkRequest> requests;
  std::thread thread;

  FileServer(std::string contents, size_t chunk_size) : file(std::move(contents)), chunk(chunk_size) {
    // Started in the constructor body, when all members have been constructed, because Serve uses
    // them at once.
    thread = std::thread([this] { Serve(); });
  }
  ~FileServer() {
    // Fetch normally has joined already. The listener is closed after the join because Serve
    // accepts on it.
    if (thread.joinable()) thread.join();
    platform::CloseSocket(listener);
  }

  void Serve() {
    platform::Socket peer = platform::AcceptSocket(listener);
    std::string pending;
    char buffer[4096];
    while (true) {
      // TCP may split or merge requests, so bytes are gathered until a whole one is there. The
      // first four bytes give its full length, themselves included, and are read only once all
      // four have arrived.
      while (pending.size() < 4 ||
             pending.size() < platform::bytes::GetU32(reinterpret_cast<const uint8_t*>(pending.data()))) {
        int32_t got = platform::ReceiveSocket(peer, buffer, sizeof buffer);
        if (got <= 0) {
          platform::CloseSocket(peer);
          return;
        }
        pending.append(buffer, static_cast<size_t>(got));
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(pending.data());
      uint32_t length = platform::bytes::GetU32(bytes);
      // The offset is at byte 6, the continuation at byte 10, and the name runs from byte 14 to
      // its zero byte.
      ChunkRequest request{platform::bytes::GetU32(bytes + 6), platform::bytes::GetU32(bytes + 10),
                           std::string(pending.c_str() + 14)};
      requests.push_back(request);
      // Erasing comes after the fields are copied, since bytes points into pending. What remains
      // belongs to the next request.
      pending.erase(0, length);
      std::string data = request.offset < file.size() ? file.substr(request.offset, chunk) : "";
      std::string reply(4, '\0');
      // The length word counts itself: 1000 bytes of data give 1004, and an empty reply gives 4.
      platform::bytes::PutU32(reinterpret_cast<uint8_t*>(reply.data()), static_cast<uint32_t>(4 + data.size()));
      reply += data;
      platform::SendSocket(peer, reply.data(), static_cast<int32_t>(reply.size()));
    }
  }

  uint16_t Port() {
    platform::SocketAddress address;
    platform::LocalAddress(listener, &address);
    return platform::AddressPort(address);
  }
};

class GetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/tarvo-getfile-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Runs getfile on name against server and closes the connection.
  void Fetch(FileServer& server, const std::string& name) {
    TdpStartup();
    platform::Socket socket = platform::ConnectTcp("127.0.0.1", server.Port(), 5000);
    SetTdpClientSocket(static_cast<int32_t>(socket));
    SetCompiling(true);
    RV literal = MakeString(name.c_str());
    SetCompiling(false);
    Operand operand{OperandLiteral, {.literal = literal}, 3, "fetch.zov"};
    EXPECT_EQ(GetFileNode(&operand, nullptr), UnitValue);
    // Has to come before the join: Serve returns only when its receive finds the connection
    // closed.
    platform::CloseSocket(socket);
    SetTdpClientSocket(0);
    server.thread.join();
  }

  std::string folder_;
};

TEST_F(GetFileTest, FetchesEveryChunkAfterTheProbeIntoTheLocalFile) {
  std::string contents;
  // As 31 is odd, the contents run through all 256 byte values, zeros and line ends included, so a
  // text conversion or a stop at a zero byte would show.
  for (int i = 0; i < 2500; i++) contents += static_cast<char>(i * 31);
  FileServer server(contents, 1000);
  std::string local = folder_ + "/report.pdf";
  Fetch(server, local);
  std::ifstream in(local, std::ios::binary);
  std::stringstream fetched;
  fetched << in.rdbuf();
  EXPECT_EQ(fetched.str(), contents);
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  for (const ChunkRequest& request : server.requests) {
    asked.emplace_back(request.offset, request.continuation);
    EXPECT_EQ(request.name, "\\InetPub\\ftproot\\" + local);
  }
  // The probe with continuation 2 is followed by a fresh start at offset 0. The chunks hold 1000,
  // 1000 and 500 bytes, and the request at 2500 gets the empty reply that ends the transfer.
  EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {0, 0}, {1000, 1}, {2000, 1}, {2500, 1}}));
}

TEST_F(GetFileTest, AFileTheServerLacksLeavesAnEmptyFileAfterOneRequest) {
  FileServer server("", 1000);
  std::string local = folder_ + "/missing.txt";
  Fetch(server, local);
  // The reply to the probe is already empty, so no chunk is asked for, yet the local file is
  // created.
  EXPECT_EQ(server.requests.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(local));
  EXPECT_EQ(std::filesystem::file_size(local), 0u);
}

}  // namespace
