// A Tdp server as a script runs it: listening on a window whose own thread handles the
// socket messages, real clients on loopback, and the interpreter side reading the queues.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/memory.h"
#include "common/tdp.h"
#include "common/tdpserver.h"
#include "common/tests/tdp_next_read.h"
#include "common/tdpsockets.h"
#include "platform/base/bytes.h"
#include "platform/sockets/socket.h"
#include "platform/testing/test_process.h"
#include "platform/window/window.h"

namespace {

// Starts one server window on a thread of its own and drives it with loopback clients: their
// socket events reach ServerWindowProc, the Tdp layer queues what arrived, and the test thread
// takes it out with NextTdpRead, Accepted or TdpTakeRecordOf. Window, listening socket and queues
// are shared by the whole process, so a record one test leaves behind would be read by the next.
// The first test has to stay first, because it needs an accept queue that no earlier Accepted call
// has created.
const bool private_desktop = platform::testing::UsePrivateDesktop();

constexpr uint32_t kListenRequest = platform::WM_USER + 100;

// Points at a local of the ServerWindow constructor, so it is good only until that constructor
// returns; a second kListenRequest would set a promise that no longer exists.
std::promise<void>* listening = nullptr;

platform::LRESULT ServerWindowProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) {
  if (message == kListenRequest) {
    // The wParam is the port; the constructor posts 0, which lets the system choose a free one.
    TdpListen(hwnd, static_cast<int32_t>(wParam));
    listening->set_value();
    return 0;
  }
  if (message == kTdpListenMessage || message == kTdpClientSocketMessage || message == kTdpAcceptedSocketMessage ||
      message == kTdpShutdownSendMessage) {
    TdpSocketMessage(hwnd, message, static_cast<int32_t>(wParam), static_cast<uint32_t>(lParam));
    return 0;
  }
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

// The window and its message thread, listening on a free loopback port for the whole run
// (a process listens once).
struct ServerWindow {
  platform::HWND hwnd = 0;
  uint16_t port = 0;
  std::thread thread;

  // The order matters: the window must exist before anything is posted to it, the address must be
  // set before the listen request is handled, and the port can be read only after TdpListen has
  // returned, which the second wait ensures.
  ServerWindow() {
    std::promise<platform::HWND> made;
    std::promise<void> listened;
    listening = &listened;
    thread = std::thread([&made] {
      platform::RegisterClass(platform::WindowClass{"TdpServerWindow", ServerWindowProc, 0});
      made.set_value(platform::CreateWindowEx(0, "TdpServerWindow", "server", 0, 0, 0, 10, 10, 0, 0, nullptr));
      platform::Message message;
      while (platform::GetMessage(&message, 0, 0, 0) > 0) platform::DispatchMessage(message);
    });
    hwnd = made.get_future().get();
    SetTdpListenAddress(htonl(INADDR_LOOPBACK));
    platform::PostMessage(hwnd, kListenRequest, 0, 0);
    listened.get_future().get();
    platform::SocketAddress bound;
    platform::LocalAddress(TdpListeningSocket(), &bound);
    port = platform::AddressPort(bound);
  }
};

ServerWindow& Server() {
  // Never deleted: the thread is still in its message loop at exit, and destroying a joinable
  // std::thread would end the process.
  static ServerWindow* server = new ServerWindow();
  return *server;
}

// The length word counts itself, so Message(9, 'e') is a word holding 9 followed by five 'e's. A
// size below 4 would write the word past the end of the string.
std::string Message(size_t size, char fill) {
  std::string message(size, fill);
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(message.data()), static_cast<uint32_t>(size));
  return message;
}

struct Client {
  platform::Socket socket = platform::ConnectTcp("127.0.0.1", Server().port, 5000);
  void Send(const std::string& bytes) const {
    ASSERT_EQ(platform::SendSocket(socket, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
  }
  // Waits for the server's end of the connection: true when it came without data.
  bool SeesEnd() const {
    char byte;
    return platform::ReceiveSocket(socket, &byte, 1) == 0;
  }
  void Close() {
    platform::CloseSocket(socket);
    // Forgetting the number keeps the destructor from closing it again, when it may already belong
    // to another socket of this process.
    socket = platform::kInvalidSocket;
  }
  ~Client() {
    if (socket != platform::kInvalidSocket) platform::CloseSocket(socket);
  }
};

// The server's socket of the next client accepted.
int32_t Accepted() { return ConsumeInt(TdpAcceptQueue()); }

// Each test ends its clients and reads their closes, so the next test starts with an empty
// queue: closes are what come, each server socket's once.
void ExpectClosesOf(std::vector<int32_t> servers) {
  // The closes may come in any order, but a number is erased once seen, so a second close of the
  // same socket fails the assertion, which also keeps erase from being given end().
  while (!servers.empty()) {
    TdpRead got = NextTdpRead();
    EXPECT_EQ(got.message, "");
    auto found = std::find(servers.begin(), servers.end(), got.socket);
    ASSERT_NE(found, servers.end()) << got.socket;
    servers.erase(found);
  }
}

TEST(TdpListen, ClientsBeforeTheAcceptQueueAreServedButNotReported) {
  Client early;
  early.Send(Message(9, 'e'));
  // Reading this message first proves that early was accepted before the queue exists.
  TdpRead got = NextTdpRead();
  EXPECT_EQ(got.message, Message(9, 'e'));
  ProCon* accepted = TdpAcceptQueue();
  Client late;
  late.Send(Message(5, 'l'));
  EXPECT_EQ(NextTdpRead().message, Message(5, 'l'));
  // One int32_t takes 4 bytes, so only late was reported; early would have made it 8.
  EXPECT_EQ(accepted->count, 4);
  int32_t serverLate = Accepted();
  EXPECT_NE(serverLate, got.socket);
  early.Close();
  late.Close();
  ExpectClosesOf({got.socket, serverLate});
}

TEST(TdpListen, MessagesComeOutWholeAndWithTheirOwnClients) {
  Client a;
  int32_t serverA = Accepted();
  Client b;
  int32_t serverB = Accepted();

  std::string big = Message(20000, 'b');
  a.Send(big.substr(0, 7000));
  a.Send(big.substr(7000, 7000));
  a.Send(big.substr(14000));
  TdpRead first = NextTdpRead();
  EXPECT_EQ(first.socket, serverA);
  EXPECT_TRUE(first.message == big);

  // Both messages, 17 bytes, go in one send, so the reader must split them and keep the second for
  // the next call.
  b.Send(Message(10, '1') + Message(7, '2'));
  EXPECT_EQ(NextTdpRead().message, Message(10, '1'));
  TdpRead second = NextTdpRead();
  EXPECT_EQ(second.socket, serverB);
  EXPECT_EQ(second.message, Message(7, '2'));

  std::string fromA = Message(300, 'a');
  std::string fromB = Message(500, 'c');
  a.Send(fromA.substr(0, 100));
  // Only half of the 4-byte length word, so this message's length cannot be known until the next
  // chunk.
  b.Send(fromB.substr(0, 2));
  a.Send(fromA.substr(100, 100));
  b.Send(fromB.substr(2));
  // The later message comes out first: fromA has 200 of its 300 bytes here, fromB all 500.
  TdpRead third = NextTdpRead();
  EXPECT_EQ(third.socket, serverB);
  EXPECT_EQ(third.message, fromB);
  a.Send(fromA.substr(200));
  TdpRead fourth = NextTdpRead();
  EXPECT_EQ(fourth.socket, serverA);
  EXPECT_EQ(fourth.message, fromA);
  a.Close();
  b.Close();
  ExpectClosesOf({serverA, serverB});
}

TEST(TdpListen, HalfAMessageThenACloseGivesTheCloseAndTheSocketIsClosedOnce) {
  int32_t server;
  {
    Client a;
    server = Accepted();
    a.Send(Message(100, 'h').substr(0, 50));
  }
  TdpRead got = NextTdpRead();
  EXPECT_EQ(got.socket, server);
  EXPECT_EQ(got.message, "");
  // Reading the close closed it; the number is no longer ours to close.
  EXPECT_FALSE(TdpCloseSocket(server));
}

TEST(TdpListen, AnImpossibleLengthWordEndsThatClientOnly) {
  // 2 is less than the length word's own 4 bytes; 0x7FFFFFFF is the largest int32_t, far beyond
  // the 12 bytes sent.
  for (uint32_t word : {2u, 0x7FFFFFFFu}) {
    Client bad;
    int32_t server = Accepted();
    std::string bytes(12, 'z');
    platform::bytes::PutU32(reinterpret_cast<uint8_t*>(bytes.data()), word);
    bad.Send(bytes);
    TdpRead got = NextTdpRead();
    EXPECT_EQ(got.socket, server) << word;
    EXPECT_EQ(got.message, "") << word;
    EXPECT_TRUE(bad.SeesEnd()) << word;

    Client good;
    int32_t serverGood = Accepted();
    good.Send(Message(6, 'g'));
    EXPECT_EQ(NextTdpRead().message, Message(6, 'g')) << word;
    good.Close();
    ExpectClosesOf({serverGood});
  }
}

TEST(TdpListen, TheOutputClientsRecordsAreTakenAndOthersStayInOrder) {
  Client output;
  int32_t serverOutput = Accepted();
  Client other;
  int32_t serverOther = Accepted();

  other.Send(Message(8, '1'));
  output.Send(Message(8, 'o'));
  EXPECT_EQ(TdpTakeRecordOf(serverOutput, true), TdpSocketRecord::kData);
  other.Send(Message(8, '2'));
  EXPECT_EQ(NextTdpRead().message, Message(8, '1'));
  EXPECT_EQ(NextTdpRead().message, Message(8, '2'));
  EXPECT_EQ(TdpTakeRecordOf(serverOutput, false), TdpSocketRecord::kNone);

  // Ends only the sending direction, so the server gets a close while the test still holds the
  // socket. TdpTakeRecordOf takes that close, which is why only serverOther is left for
  // ExpectClosesOf.
  platform::ShutdownSocket(output.socket, platform::ShutdownHow::kSend);
  other.Send(Message(8, '3'));
  EXPECT_EQ(TdpTakeRecordOf(serverOutput, true), TdpSocketRecord::kClose);
  EXPECT_FALSE(TdpCloseSocket(serverOutput));
  TdpRead kept = NextTdpRead();
  EXPECT_EQ(kept.socket, serverOther);
  EXPECT_EQ(kept.message, Message(8, '3'));
  other.Close();
  ExpectClosesOf({serverOther});
}

TEST(TdpListen, RepliesShutdownOfSendingAndCloseActOnlyOnOwnSockets) {
  Client client;
  int32_t server = Accepted();
  std::string reply = Message(70000, 'r');
  std::string arrived;
  // Drains the client while the server sends; otherwise 70000 bytes could fill the socket buffers
  // and stall TdpServerSend. The loop ends only when a receive gives 0 or an error, so the join
  // below depends on the shutdown message posted after the send.
  std::thread reader([&] {
    char chunk[8192];
    for (int32_t got; (got = platform::ReceiveSocket(client.socket, chunk, sizeof chunk)) > 0;) {
      arrived.append(chunk, static_cast<size_t>(got));
    }
  });
  EXPECT_EQ(TdpServerSend(server, reply.data(), static_cast<int32_t>(reply.size())), 0);
  platform::PostMessage(Server().hwnd, kTdpShutdownSendMessage, static_cast<platform::WPARAM>(server), 0);
  reader.join();
  EXPECT_TRUE(arrived == reply);

  // A descriptor the Tdp layer does not own. After the refused close F_GETFD still answers
  // FD_CLOEXEC; on a closed number it would give -1.
  int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(TdpCloseSocket(file));
  EXPECT_FALSE(TdpCloseSocket(0));
  EXPECT_EQ(fcntl(file, F_GETFD), FD_CLOEXEC);
  close(file);
  EXPECT_TRUE(TdpCloseSocket(server));
  EXPECT_FALSE(TdpCloseSocket(server));
}

std::atomic<std::promise<int32_t>*> event_seen{nullptr};

// The exchange takes the promise out, so only the first event sets it; a second set_value would
// throw, and later events find null.
void RecordClientEvent(platform::HWND, int32_t eventCode) {
  if (std::promise<int32_t>* seen = event_seen.exchange(nullptr)) seen->set_value(eventCode);
}

// A script's own client connection with an event code: data arriving on it gives the
// window that code, and the data stays in the socket for the script's receive.
TEST(TdpListen, DataOnTheScriptsClientSocketGivesItsEventCode) {
  SetTdpClientEventSink(RecordClientEvent);
  std::promise<int32_t> seen;
  std::future<int32_t> code = seen.get_future();
  event_seen.store(&seen);
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 4);
  platform::SocketAddress bound;
  platform::LocalAddress(listener, &bound);
  ASSERT_STREQ(TdpClientConnect(Server().hwnd, "127.0.0.1", platform::AddressPort(bound), 77, 1, 0), "");
  platform::Socket peer = platform::AcceptSocket(listener);
  ASSERT_EQ(platform::SendSocket(peer, "ping", 4), 4);
  // The bounded wait makes a lost event a failure after 10 seconds, where get alone would hang.
  ASSERT_EQ(code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(code.get(), 77);
  char got[4];
  EXPECT_EQ(platform::ReceiveSocket(TdpClientSocket(), got, sizeof got), 4);
  EXPECT_TRUE(TdpCloseSocket(TdpClientSocket()));
  EXPECT_EQ(TdpClientSocket(), 0);
  platform::CloseSocket(peer);
  platform::CloseSocket(listener);
}

}  // namespace
