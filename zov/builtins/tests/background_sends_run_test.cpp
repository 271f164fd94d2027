// sendasync, sendshared and passdata in scripts run by the zov program: a server script
// hands a file or a child interpreter's output to its client in the background; the client
// here receives exactly the bytes, then the close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <string>

#include "platform/sockets/socket.h"
#include "zov/builtins/tests/loopback_server.h"
#include "zov/main/tests/run_zov.h"

namespace {

// The child's pieces: byte j of piece k is the alphabet's character (k + j) mod 37, as the
// child script cuts them from its repeated alphabet.
const std::string kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzA";
constexpr int kPieceLength = 60000;
constexpr int kPieces = 50;

std::string Piece(int k) {
  std::string piece(kPieceLength, ' ');
  for (int j = 0; j < kPieceLength; ++j) piece[static_cast<size_t>(j)] = kAlphabet[static_cast<size_t>((k + j) % 37)];
  return piece;
}

// A child interpreter publishing 10 bytes, 20 bytes and then 3,000,000 bytes in pieces of
// 60,000 into the block "svc000001", each piece's result kept in results.txt as it goes.
std::string RelayChild(const std::string& folder) {
  return "let rec grow s = length s >= " + std::to_string(kPieceLength + kPieces) + " -> s | grow (s . s) in\n"
         "let text = grow \"" + kAlphabet + "\" in\n"
         "let results = \"\" in\n"
         "let publish = fn d . valof (results := results . \"[\" . passdata (\"svc000001\", d) . \"]\";\n"
         "  res save (\"" + folder + "/results.txt\", results)) in\n"
         "valof (publish \"0123456789\"; publish \"abcdefghijklmnopqrst\";\n"
         "  for k = 0 to " + std::to_string(kPieces - 1) + " in publish (text ! (k, " + std::to_string(kPieceLength) + "));\n"
         "  publish \"\"; publish (byte 65533);\n"
         "  res \"child done\")";
}

// A server script that accepts one client, relays the child to it, waits for the close and
// then gives the result.
std::string RelayServer(const ReservedPort& port, const std::string& child, const std::string& result) {
  return "let q = oktoaccept () in\n"
         "let a = listen (\"127.0.0.1\", " + port.text() + ") in\n"
         "let s = accept () in\n"
         "let r = sendshared (s, \"" + child + " svc000001\", \"svc000001\", 65536) in\n"
         "let c = recv () in\n" + result;
}

TEST(BackgroundSendsRun, SendsharedRelaysEveryPieceOfTheChildInOrderThenCloses) {
  ReservedPort port;
  ZovSandbox sandbox;
  const std::string child = sandbox.WriteScript("relay.zov", RelayChild(sandbox.folder()));
  auto server =
      std::async(std::launch::async, [&] { return sandbox.RunText(RelayServer(port, child, "(c 0 = s, c 1)")); });
  platform::Socket client = ConnectWhenListening(port.number());
  ASSERT_NE(client, platform::kInvalidSocket);
  std::string expected = "0123456789abcdefghijklmnopqrst";
  for (int k = 0; k < kPieces; ++k) expected += Piece(k);
  const std::string received = ReceiveUntilClosed(client);
  platform::CloseSocket(client);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "the bytes differ";
  const ZovRun run = server.get();
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // The child shares the server's standard output, and ended before its socket was closed.
  EXPECT_EQ(run.out, "child done\r\n(1, )\r\n");
  // Every piece was taken; one of no bytes at once, one too long for the block not at all.
  std::string results;
  for (int k = 0; k < kPieces + 2; ++k) results += "[]";
  EXPECT_EQ(ReadFile(sandbox.folder() + "/results.txt"), results + "[][ERROR_INSUFFICIENT_BUFFER]");
  EXPECT_FALSE(DesktopHolds("shm.svc000001"));
}

TEST(BackgroundSendsRun, AClientThatLeavesEndsTheChildAtItsNextPiece) {
  ReservedPort port;
  ZovSandbox sandbox;
  const std::string child = sandbox.WriteScript("relay.zov", RelayChild(sandbox.folder()));
  // The server then waits for the relay block to go, which it does once the child is reaped.
  auto server = std::async(std::launch::async, [&] {
    return sandbox.RunText(RelayServer(port, child,
                                       "let gone = fn x . (let v = sharedexisting (\"svc000001\", 4) in\n"
                                       "  gettype v = \"STRING_RV\" -> 1 | (valof (close v; res 0))) in\n"
                                       "let n = 0 in\n"
                                       "valof (while gone 0 = 0 do n := n + 1; res \"gone\")"));
  });
  platform::Socket client = ConnectWhenListening(port.number());
  ASSERT_NE(client, platform::kInvalidSocket);
  EXPECT_EQ(ReceiveExactly(client, 10), "0123456789");
  platform::CloseSocket(client);
  const ZovRun run = server.get();
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "gone\r\n");
  // The child ended inside a passdata, so its results stop short of the 50 pieces.
  const std::string results = ReadFile(sandbox.folder() + "/results.txt");
  EXPECT_LT(results.size(), 2u * (kPieces + 2)) << results;
  EXPECT_EQ(results.find_first_not_of("[]"), std::string::npos) << results;
  EXPECT_FALSE(DesktopHolds("shm.svc000001"));
}

TEST(BackgroundSendsRun, SendasyncSendsTheHeaderAndTheFileThenCloses) {
  std::string large(5 * 1024 * 1024, '\0');
  uint32_t state = 12345;
  for (char& c : large) c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
  const struct {
    const char* name;
    const std::string* content;  // null: no such file
    std::string expected;
  } cases[] = {
      {"large.bin", &large, "HDR\r\n" + large},
      {"empty.bin", nullptr, ""},
      {"missing.bin", nullptr, ""},
  };
  for (const auto& c : cases) {
    ReservedPort port;
    ZovSandbox sandbox;
    const std::string empty;
    if (std::string(c.name) != "missing.bin") sandbox.WriteScript(c.name, c.content ? *c.content : empty);
    auto server = std::async(std::launch::async, [&] {
      return sandbox.RunText("let q = oktoaccept () in\n"
                             "let a = listen (\"127.0.0.1\", " + port.text() + ") in\n"
                             "let s = accept () in\n"
                             "let r = sendasync (s, \"HDR\r\n\", \"" + sandbox.folder() + "/" + c.name + "\") in\n"
                             "let c = recv () in\n"
                             "c 0 = s");
    });
    platform::Socket client = ConnectWhenListening(port.number());
    ASSERT_NE(client, platform::kInvalidSocket) << c.name;
    const std::string received = ReceiveUntilClosed(client);
    platform::CloseSocket(client);
    EXPECT_EQ(received.size(), c.expected.size()) << c.name;
    EXPECT_TRUE(received == c.expected) << c.name;
    const ZovRun run = server.get();
    EXPECT_EQ(run.out, "1\r\n") << c.name << run.err << sandbox.ErrorLog();
  }
}

TEST(BackgroundSendsRun, AFileCutShortWhileItIsSentEndsTheSendEarly) {
  ReservedPort port;
  ZovSandbox sandbox;
  std::string content(16 * 1024 * 1024, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4093);
  const std::string path = sandbox.WriteScript("growing.bin", content);
  auto server = std::async(std::launch::async, [&] {
    return sandbox.RunText("let q = oktoaccept () in\n"
                           "let a = listen (\"127.0.0.1\", " + port.text() + ") in\n"
                           "let s = accept () in\n"
                           "let r = sendasync (s, \"HDR\", \"" + path + "\") in\n"
                           "let c = recv () in\n"
                           "c 0 = s");
  });
  // A small receive window holds the worker back while the file is cut to 1 MiB.
  platform::Socket client = ConnectWhenListening(port.number(), 4096);
  ASSERT_NE(client, platform::kInvalidSocket);
  std::string received = ReceiveExactly(client, 3);
  ASSERT_EQ(received, "HDR");
  ASSERT_EQ(truncate(path.c_str(), 1024 * 1024), 0);
  received += ReceiveUntilClosed(client);
  platform::CloseSocket(client);
  const ZovRun run = server.get();
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "1\r\n");
  EXPECT_LT(received.size(), content.size()) << "the send ended early";
  EXPECT_TRUE(received == ("HDR" + content).substr(0, received.size())) << "what came is the file's start";
}

}  // namespace
