// The report programs' Tdp forms: the client socket read by the window thread into the
// client queue, whole viewer messages into the report's buffer, file chunks served from the
// report's folder, and the text requests.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "common/memory.h"
#include "common/tdp.h"
#include "common/tdpreport.h"
#include "platform/base/bytes.h"
#include "platform/sockets/socket.h"
#include "platform/testing/test_process.h"
#include "platform/window/window.h"

namespace {

// Exercises two ways of reading the process-wide client socket, then the file chunk server. Given
// a window, TdpConnect has the socket's events handled on that window's thread, and the test takes
// a whole message from TdpClientQueue. Given window 0, the text requests send and wait for the
// reply on the caller's thread, so a second thread plays the peer. TdpServeFileChunk writes to the
// socket it is given, here one end of a socket pair.
const bool private_desktop = platform::testing::UsePrivateDesktop();

// The length word counts itself: the body "hello" makes a message of 9 bytes.
std::string Message(const std::string& body) {
  std::string message(4, '\0');
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(message.data()), static_cast<uint32_t>(4 + body.size()));
  return message + body;
}

uint16_t PortOf(platform::Socket socket) {
  platform::SocketAddress address;
  platform::LocalAddress(socket, &address);
  return platform::AddressPort(address);
}

platform::LRESULT SocketWindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) {
  if (message == kTdpClientSocketMessage) {
    TdpSocketMessage(hwnd, message, static_cast<int32_t>(wParam), static_cast<uint32_t>(lParam));
    return 0;
  }
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// A window on a thread of its own that hands socket messages to the Tdp layer.
platform::HWND SocketWindow() {
  // Made once, on first use. The detached thread runs its message loop for the rest of the
  // process; waiting on the future keeps made alive until the window is handed over.
  static platform::HWND hwnd = [] {
    std::promise<platform::HWND> made;
    std::thread([&made] {
      platform::RegisterClass(platform::WindowClass{"ReportSockets", SocketWindowProc, 0});
      made.set_value(platform::CreateWindowEx(0, "ReportSockets", "report", 0, 0, 0, 10, 10, 0, 0, nullptr));
      platform::Message message;
      while (platform::GetMessage(&message, 0, 0, 0) > 0) platform::DispatchMessage(message);
    }).detach();
    return made.get_future().get();
  }();
  return hwnd;
}

// Reads one whole message from a connected peer.
std::string ReadMessage(platform::Socket peer) {
  std::string got;
  char chunk[4096];
  // The size is tested first, so GetU32 is never given fewer than its 4 bytes. An early end or an
  // error returns the part that came.
  while (got.size() < 4 || got.size() < platform::bytes::GetU32(reinterpret_cast<const uint8_t*>(got.data()))) {
    int32_t n = platform::ReceiveSocket(peer, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

TEST(ReportTdp, TheClientSocketsDataReachesTheClientQueueAndItsEndClosesIt) {
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 4);
  ASSERT_EQ(TdpConnect(SocketWindow(), "127.0.0.1", PortOf(listener), 1, 10), 1);
  EXPECT_EQ(IsLAN, 1);
  platform::Socket server = platform::AcceptSocket(listener);
  std::string hello = Message("hello");
  platform::SendSocket(server, hello.data(), static_cast<int32_t>(hello.size()));

  int32_t socket = 0;
  int32_t length = 0;
  uint8_t buffer[kTdpChunkSize];
  ASSERT_EQ(TdpReadServerEvent(TdpClientQueue(), &socket, &length, buffer), 1);
  EXPECT_EQ(socket, TdpClientSocket());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)), hello);

  platform::CloseSocket(server);
  // The window thread clears the socket some time after the peer closes, so this polls for up to 5
  // seconds, 500 times 10 ms.
  for (int i = 0; i < 500 && TdpClientSocket() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(TdpClientSocket(), 0);
  platform::CloseSocket(listener);
}

TEST(ReportTdp, TextRequestsAnswerTheRepliesText) {
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 4);
  ASSERT_EQ(TdpClientConnect(0, "127.0.0.1", PortOf(listener), 0, 1), 1);
  std::string asked07;
  std::string asked08;
  std::thread server([&] {
    platform::Socket peer = platform::AcceptSocket(listener);
    asked07 = ReadMessage(peer);
    std::string reply = Message("07Ledger closed");
    platform::SendSocket(peer, reply.data(), static_cast<int32_t>(reply.size()));
    asked08 = ReadMessage(peer);
    // The explicit length 3 keeps the zero byte, which a plain literal would lose. No text follows
    // the 08, and TdpRequest08 answers that with null.
    reply = Message(std::string("08\0", 3));
    platform::SendSocket(peer, reply.data(), static_cast<int32_t>(reply.size()));
    platform::CloseSocket(peer);
  });
  const char* text = TdpRequest07("period 12");
  EXPECT_STREQ(text, "Ledger closed");
  EXPECT_EQ(TdpRequest08(), nullptr);
  server.join();
  // 4 bytes of length and 130 of body, though the text with its 07 takes only 11.
  ASSERT_EQ(asked07.size(), 134u);
  EXPECT_EQ(asked07.substr(4, 11), "07period 12");
  EXPECT_EQ(asked08.substr(4, 3), std::string("08\0", 3));
  platform::CloseSocket(listener);
}

// A private folder made current: file chunks are served from beneath it only.
struct ReportFolder {
  std::filesystem::path folder;
  // Initialized before the constructor body changes the folder, so the destructor can go back
  // there before it removes the private one.
  std::filesystem::path previous = std::filesystem::current_path();
  ReportFolder() {
    char name[] = "/tmp/tdp-report-XXXXXX";
    folder = mkdtemp(name);
    std::filesystem::current_path(folder);
  }
  ~ReportFolder() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
};

TEST(ReportTdp, FileChunksAreServedFromTheReportsFolderOnly) {
  ReportFolder here;
  std::string content(40000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  std::ofstream("reports.txt", std::ios::binary) << content;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);

  struct Case {
    const char* name;
    int32_t offset;
    int32_t mode;
    int32_t answer;
    uint32_t replyLength;
  };
  // A reply is a 4-byte length word plus its data: 32764 bytes make 32768, and from offset 32764
  // the remaining 40000 - 32764 = 7236 make 7240. At offset 40000 only the word is left to send. A
  // missing or refused file answers -1 but still sends the bare word, so the peer is not left
  // waiting.
  const Case cases[] = {
      {"reports.txt", 0, 2, 16, 16},          {"reports.txt", 0, 0, 32764, 32768},
      {"reports.txt", 32764, 1, 7236, 7240},  {"reports.txt", 40000, 1, 0, 4},
      {"missing.txt", 0, 0, -1, 4},           {"../reports.txt", 0, 0, -1, 4},
      {"/etc/passwd", 0, 0, -1, 4},
  };
  std::string served;
  for (const Case& c : cases) {
    std::string reply;
    // The peer reads meanwhile, since a reply of 32768 bytes could fill the socket buffer and
    // block the sender. The join must come before reply is looked at.
    std::thread reader([&] { reply = ReadMessage(pair[1]); });
    EXPECT_EQ(TdpServeFileChunk(pair[0], c.name, c.offset, c.mode), c.answer) << c.name << " " << c.mode;
    reader.join();
    ASSERT_GE(reply.size(), 4u);
    EXPECT_EQ(platform::bytes::GetU32(reinterpret_cast<const uint8_t*>(reply.data())), c.replyLength) << c.name;
    if (c.mode == 2) {
      // In mode 2 the word at byte 12 of the 16-byte reply is the file's size, 40000.
      EXPECT_EQ(platform::bytes::GetU32(reinterpret_cast<const uint8_t*>(reply.data()) + 12), content.size());
    } else if (c.answer > 0) {
      served += reply.substr(4);
    }
  }
  EXPECT_TRUE(served == content);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
