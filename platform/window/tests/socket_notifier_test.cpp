// Socket events arrive as window messages and are not repeated until re-armed.
#include "platform/base/lasterror.h"
#include "platform/sockets/socket.h"
#include "platform/window/socket_notifier.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace platform;

namespace {

// Gives the class a procedure. The socket messages never reach it, because NextEvent takes them
// from the queue without dispatching.
LRESULT PlainProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// One socket message taken apart: wParam is the socket, the low word of lParam the event and its
// high word the error.
struct Event {
  uint32_t message;
  int socket;
  uint32_t event;
  uint32_t error;
  bool operator==(const Event&) const = default;
};

// Lets a failed comparison print the fields.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{" << e.message << " " << e.socket << " " << e.event << " " << e.error << "}";
}

// The next socket message, or message 0 when none came within `ms`.
Event NextEvent(uint32_t ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // WaitMessage has no time limit of its own; this tick wakes it about every 10 ms so that the
  // deadline is looked at again.
  uint64_t tick = SetTimer(0, 0, 10);
  Event got{0, 0, 0, 0};
  Message m;
  while (std::chrono::steady_clock::now() < deadline) {
    // The range covers the three ids the tests use: 10 for the listener, 11 for the server's end
    // and 12 for the client's.
    if (PeekMessage(&m, 0, WM_USER + 10, WM_USER + 12, PM_REMOVE)) {
      got = Event{m.message, static_cast<int>(m.wParam), LoWord(static_cast<uint64_t>(m.lParam)),
                  HiWord(static_cast<uint64_t>(m.lParam))};
      break;
    }
    // The tick has done its work by waking the wait; its message is taken so that it does not stay
    // in the queue.
    PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE);
    WaitMessage();
  }
  KillTimer(0, tick);
  return got;
}

}  // namespace

TEST(SocketNotifier, AcceptReadWriteConnectAndCloseArriveAsMessages) {
  RegisterClass(WindowClass{"SocketOwner", PlainProc, 0});
  HWND hwnd = CreateWindowEx(0, "SocketOwner", "sockets", 0, 0, 0, 10, 10, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  // The port was bound as 0, so the system chose a free one; this reads it back for the connect
  // below.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_TRUE(AsyncSelect(listener, hwnd, WM_USER + 10, FD_ACCEPT));

  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_TRUE(AsyncSelect(client, hwnd, WM_USER + 12, FD_CONNECT | FD_WRITE | FD_CLOSE));
  int connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The connection may still be under way when connect returns, which is no failure here.
  ASSERT_TRUE(connected == 0 || errno == EINPROGRESS);
  SocketConnectStarted(client);

  // Accept, connect and write come from two sockets in no fixed order, so they are sorted by
  // message id and then by falling event value before they are compared.
  std::vector<Event> first = {NextEvent(), NextEvent(), NextEvent()};
  std::sort(first.begin(), first.end(), [](const Event& a, const Event& b) {
    return a.message != b.message ? a.message < b.message : a.event > b.event;
  });
  EXPECT_EQ(first, (std::vector<Event>{{WM_USER + 10, listener, FD_ACCEPT, 0},
                                       {WM_USER + 12, client, FD_CONNECT, 0},
                                       {WM_USER + 12, client, FD_WRITE, 0}}));

  int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(server, 0);
  // The plain system calls tell the notifier nothing, so the test reports each accept and receive
  // itself; that is what re-arms the event.
  SocketAccepted(listener);
  ASSERT_TRUE(AsyncSelect(server, hwnd, WM_USER + 11, FD_READ | FD_CLOSE));
  ASSERT_EQ(send(client, "hi", 2, MSG_NOSIGNAL), 2);
  EXPECT_EQ(NextEvent(), (Event{WM_USER + 11, server, FD_READ, 0}));
  // The first two bytes are still unread and their event was already delivered, so this byte
  // brings no event of its own.
  ASSERT_EQ(send(client, "!", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(NextEvent(100).message, 0u);  // no second read event before the next receive
  char buffer[8];
  // Takes 2 of the 3 bytes. Once the receive is reported, the byte left over brings the read event
  // again.
  EXPECT_EQ(recv(server, buffer, 2, 0), 2);
  SocketReceived(server);
  EXPECT_EQ(NextEvent(), (Event{WM_USER + 11, server, FD_READ, 0}));
  EXPECT_EQ(recv(server, buffer, sizeof buffer, 0), 1);
  close(client);
  SocketReceived(server);
  EXPECT_EQ(NextEvent(), (Event{WM_USER + 11, server, FD_CLOSE, 0}));
  // Told before the close, because the system may give the same descriptor number to the next
  // socket.
  SocketClosing(server);
  close(server);
  SocketClosing(listener);
  close(listener);
  SocketClosing(client);
  // The window handle names no window, so the request is refused.
  EXPECT_FALSE(AsyncSelect(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), 0x7FFFFFF0, WM_USER, FD_READ));
  DestroyWindow(hwnd);
}

// The same rules through the library's own socket calls, which report to the notifier themselves:
// no SocketAccepted or SocketReceived is needed here.
TEST(SocketNotifier, TheSocketCallsAskForTheNextEvent) {
  // The result is not checked: if the test above ran in this process, the class exists already and
  // serves as well.
  RegisterClass(WindowClass{"SocketOwner", PlainProc, 0});
  HWND hwnd = CreateWindowEx(0, "SocketOwner", "sockets", 0, 0, 0, 10, 10, 0, 0, nullptr);
  Socket listener = ListenTcp("127.0.0.1", 0, 4);
  ASSERT_GE(listener, 0);
  SocketAddress address;
  ASSERT_TRUE(LocalAddress(listener, &address));
  Socket client = ConnectTcp("127.0.0.1", AddressPort(address), 5000);
  ASSERT_GE(client, 0);
  Socket server = AcceptSocket(listener);
  ASSERT_GE(server, 0);
  ASSERT_TRUE(AsyncSelect(server, hwnd, WM_USER + 11, FD_READ | FD_CLOSE));

  ASSERT_EQ(SendSocket(client, "ab", 2), 2);
  EXPECT_EQ(NextEvent(), (Event{WM_USER + 11, server, FD_READ, 0}));
  ASSERT_EQ(SendSocket(client, "c", 1), 1);
  char buffer[4];
  // One of three bytes is taken. No other call stands between this receive and the repeated event,
  // so it is the receive that re-arms it.
  ASSERT_EQ(ReceiveSocket(server, buffer, 1), 1);  // bytes remain: the read event comes again
  EXPECT_EQ(NextEvent(), (Event{WM_USER + 11, server, FD_READ, 0}));

  CloseSocket(server);  // forgotten by the notifier before the descriptor goes
  CloseSocket(client);
  CloseSocket(listener);
  DestroyWindow(hwnd);
}
