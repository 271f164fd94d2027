/*
 * Drives one connection through its life with recording hooks installed and compares the order of
 * notifications with the expected list. The hooks append to a shared vector, and since the calls
 * are made from one thread, the order of entries is the order of the calls. Hooks are
 * process-wide, so the test removes them before it ends.
 */
#include "platform/sockets/socketevents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/sockets/socket.h"

using namespace platform;

namespace {
std::vector<std::string> events;

void Record(const char* what, int socket) { events.push_back(std::string(what) + " " + std::to_string(socket)); }
}  // namespace

TEST(SocketEvents, CallsTellTheNotifierWhatToAskForAgain) {
  SocketEventHooks hooks;
  // The lambdas capture nothing, which is what lets them convert to plain function pointers; the
  // results therefore go to a global.
  hooks.received = [](int s) { Record("received", s); };
  hooks.accepted = [](int s) { Record("accepted", s); };
  hooks.send_would_block = [](int s) { Record("would block", s); };
  hooks.connect_started = [](int s) { Record("connecting", s); };
  hooks.closing = [](int s) { Record("closing", s); };
  SetSocketEventHooks(hooks);

  Socket listener = ListenTcp("127.0.0.1", 0, 4);
  SocketAddress address;
  ASSERT_TRUE(LocalAddress(listener, &address));
  Socket client = CreateSocket(AF_INET, SOCK_STREAM, 0);
  ASSERT_TRUE(SetSocketNonBlocking(client, true));
  // The outcome is kept because the connecting hook runs only if the connect did not finish at
  // once.
  bool connected = ConnectSocket(client, address, -1);
  Socket server = AcceptSocket(listener);
  ASSERT_NE(server, kInvalidSocket);
  ASSERT_TRUE(SetSocketNonBlocking(server, true));
  char byte;
  EXPECT_EQ(ReceiveSocket(server, &byte, 1), -1) << "nothing sent yet";
  EXPECT_EQ(GetLastError(), kWsaEwouldblock) << "the hook must not disturb the error";

  // The client reads nothing, so the buffers fill long before 1000 blocks of 65536 bytes. Short
  // sends count as progress, and the loop ends at the first -1, giving exactly one "would block"
  // entry.
  std::vector<char> block(65536, 'x');
  int32_t sent = 0;
  for (int i = 0; i < 1000 && sent >= 0; ++i) sent = SendSocket(server, block.data(), int32_t(block.size()));
  EXPECT_EQ(GetLastError(), kWsaEwouldblock);
  CloseSocket(server);
  CloseSocket(client);
  CloseSocket(listener);
  SetSocketEventHooks({});

  std::vector<std::string> expected;
  if (!connected) expected.push_back("connecting " + std::to_string(client));
  expected.push_back("accepted " + std::to_string(listener));
  expected.push_back("received " + std::to_string(server));
  expected.push_back("would block " + std::to_string(server));
  expected.push_back("closing " + std::to_string(server));
  expected.push_back("closing " + std::to_string(client));
  expected.push_back("closing " + std::to_string(listener));
  EXPECT_EQ(events, expected);
}
