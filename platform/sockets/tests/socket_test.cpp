/*
 * Runs the socket calls against real loopback connections and checks both their results and the
 * WinSock number left as last error. Listeners take port 0 and the tests ask the system which port
 * they got, so runs do not collide over fixed numbers. Client and server share one thread, which
 * works because the kernel completes a connection into the listener's backlog before anyone
 * accepts it.
 */
#include "platform/sockets/socket.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cstring>

#include "platform/base/lasterror.h"

using namespace platform;

namespace {
// Gives the port the system chose for a listener opened on port 0.
uint16_t PortOf(Socket socket) {
  SocketAddress address;
  EXPECT_TRUE(LocalAddress(socket, &address));
  return AddressPort(address);
}
}  // namespace

TEST(Sockets, ConnectingToAClosedPortIsRefused) {
  // Opening and closing a listener yields a port that was free a moment ago and now has nobody
  // behind it.
  Socket listener = ListenTcp("127.0.0.1", 0, 1);
  ASSERT_NE(listener, kInvalidSocket);
  uint16_t port = PortOf(listener);
  CloseSocket(listener);
  // -1 goes through the plain blocking connect and 2000 through the poll with a time limit; both
  // must report the refusal by the same number.
  for (int32_t timeout : {-1, 2000}) {
    EXPECT_EQ(ConnectTcp("127.0.0.1", port, timeout), kInvalidSocket);
    EXPECT_EQ(GetLastError(), kWsaEconnrefused) << timeout;
  }
}

TEST(Sockets, ExchangeShutdownAndReset) {
  Socket listener = ListenTcp("127.0.0.1", 0, 4);
  ASSERT_NE(listener, kInvalidSocket);
  Socket client = ConnectTcp("localhost", PortOf(listener), 2000);
  ASSERT_NE(client, kInvalidSocket);
  SocketAddress peer;
  Socket server = AcceptSocket(listener, &peer);
  ASSERT_NE(server, kInvalidSocket);
  std::string peer_host;
  ASSERT_TRUE(AddressName(peer, &peer_host, nullptr, NI_NUMERICHOST));
  // localhost may resolve to either family, so both loopback spellings are accepted.
  EXPECT_TRUE(peer_host == "127.0.0.1" || peer_host == "::1") << peer_host;

  EXPECT_EQ(SendSocket(client, "hello", 5), 5);
  char buffer[16] = {};
  EXPECT_EQ(ReceiveSocket(server, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "hello");

  // Without this the next receive would wait for data that nobody sends. Blocking mode returns
  // afterwards so that the orderly close is waited for.
  ASSERT_TRUE(SetSocketNonBlocking(server, true));
  EXPECT_EQ(ReceiveSocket(server, buffer, sizeof buffer), -1);
  EXPECT_EQ(GetLastError(), kWsaEwouldblock);
  ASSERT_TRUE(SetSocketNonBlocking(server, false));

  ASSERT_TRUE(ShutdownSocket(client, ShutdownHow::kSend));
  EXPECT_EQ(ReceiveSocket(server, buffer, sizeof buffer), 0) << "an orderly close reads as 0 bytes";

  // Writing to a peer that has gone must fail with a reset, not kill the process.
  CloseSocket(server);
  int32_t sent = 0;
  for (int i = 0; i < 50 && sent >= 0; ++i) sent = SendSocket(client, "x", 1);
  EXPECT_EQ(sent, -1);
  EXPECT_EQ(GetLastError(), kWsaEconnreset);
  CloseSocket(client);
  CloseSocket(listener);
}

TEST(Sockets, NonBlockingConnectWouldBlockAndFullBacklogTimesOut) {
  Socket listener = ListenTcp("127.0.0.1", 0, 0);
  ASSERT_NE(listener, kInvalidSocket);
  uint16_t port = PortOf(listener);
  std::vector<SocketAddress> addresses = ResolveAddress("127.0.0.1", std::to_string(port), AF_INET, SOCK_STREAM);
  ASSERT_EQ(addresses.size(), 1u);

  // Nobody accepts: once the backlog is full, further connects hang until their time ends.
  std::vector<Socket> clients;
  bool timed_out = false;
  // The number of connections a backlog of 0 admits is up to the system, hence up to 8 tries of
  // 200 ms, stopping at the first that times out.
  for (int i = 0; i < 8 && !timed_out; ++i) {
    Socket client = CreateSocket(AF_INET, SOCK_STREAM, 0);
    clients.push_back(client);
    timed_out = !ConnectSocket(client, addresses[0], 200);
    if (timed_out) {
      EXPECT_EQ(GetLastError(), kWsaEtimedout);
    }
  }
  EXPECT_TRUE(timed_out);

  Socket non_blocking = CreateSocket(AF_INET, SOCK_STREAM, 0);
  clients.push_back(non_blocking);
  ASSERT_TRUE(SetSocketNonBlocking(non_blocking, true));
  // The backlog is still full, so this connect cannot finish at once and has to report that it is
  // under way.
  EXPECT_FALSE(ConnectSocket(non_blocking, addresses[0], -1));
  EXPECT_EQ(GetLastError(), kWsaEwouldblock);
  for (Socket client : clients) CloseSocket(client);
  CloseSocket(listener);
}

TEST(Sockets, NameServiceFailuresUseWinSockNumbers) {
  EXPECT_TRUE(ResolveAddress("127.0.0.1", "no-such-service-name", AF_INET, SOCK_STREAM).empty());
  EXPECT_EQ(GetLastError(), kWsaTypeNotFound);
  std::vector<SocketAddress> found = ResolveAddress("127.0.0.1", "2001", AF_INET, SOCK_STREAM);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(AddressPort(found[0]), 2001);
  std::string host, service;
  ASSERT_TRUE(AddressName(found[0], &host, &service, NI_NUMERICHOST | NI_NUMERICSERV));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(service, "2001");
  // The descriptor -1 makes send fail with EBADF, which must arrive as its WinSock counterpart.
  EXPECT_EQ(SendSocket(kInvalidSocket, "x", 1), -1);
  EXPECT_EQ(GetLastError(), kWsaEbadf);
}
