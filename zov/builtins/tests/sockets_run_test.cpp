// Socket and ETR message builtins in scripts run by the zov program, against a peer on a
// loopback port of the test's own: the bytes a script puts on the wire and what it makes of
// the bytes it receives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/sockets/socket.h"
#include "zov/builtins/tests/loopback_server.h"
#include "zov/main/tests/run_zov.h"

namespace {

// Each test pairs a script with a peer function that runs on the other end of a loopback
// connection, and checks the bytes on the wire or the printed result. A peer that needs a known
// number of bytes loops here, because one receive may return fewer than asked; a close or an error
// before the last byte gives false. Packets in both directions start with a little-endian length
// word that counts itself. Failures on the connection come back to the script as values, while
// wrong operands end the run.
bool ReceiveExactly(platform::Socket socket, uint8_t* bytes, size_t length) {
  for (size_t have = 0; have < length;) {
    const int32_t n = platform::ReceiveSocket(socket, bytes + have, static_cast<int32_t>(length - have));
    if (n <= 0) return false;
    have += static_cast<size_t>(n);
  }
  return true;
}

TEST(SocketBuiltinsRun, SendPacketPutsTheLengthWordBeforeTheBytes) {
  std::string wire;
  {
    // The peer fills wire until the script's end closes the connection, and the inner block ends
    // the peer before wire is compared.
    LoopbackPeer peer([&](platform::Socket s) { wire = ReceiveUntilClosed(s); });
    ZovSandbox sandbox;
    const ZovRun run = sandbox.RunText("let s = " + peer.Connect() + " in sendpacket (s, \"abc\")");
    EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  }
  // The word is 7: four bytes for itself and three for "abc". The explicit length keeps the zero
  // bytes, at which a plain literal would end.
  EXPECT_EQ(wire, std::string("\x07\0\0\0abc", 7));
}

TEST(SocketBuiltinsRun, LinesChunksAndTheLookAhead) {
  LoopbackPeer peer([](platform::Socket s) {
    SendText(s, "a\nb\nline\033cmd\nhi\nabcd");
    uint8_t go;
    ReceiveExactly(s, &go, 1);  // the script asks for the rest
    // Held back until the script has read its five lines, so "abcd" is all that is left over from
    // the first send. recvchunk then needs "efghij" to reach ten bytes, and "xyz" remains without
    // a newline.
    SendText(s, "efghijxyz");
  });
  ZovSandbox sandbox;
  const ZovRun run = sandbox.RunText(
      "let s = " + peer.Connect() + " in\n"
      "let a = recvline s in let b = recvline s in let c = recvline s in let d = recvline s in\n"
      "let e = recvline s in\n"
      "let go = sendpacket (s, \"\") in\n"
      "let f = recvchunk (s, 10) in\n"
      "(a, b, c, d, e, f, recvline s, recvline s, recvline s)");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // The ESC line stays whole for the next call; recvchunk takes the 4 look-ahead bytes
  // first; a peer that closed after "xyz" gives those bytes, then the empty string once.
  EXPECT_EQ(run.out, "(a\n, b\n, line, \033cmd\n, hi\n, abcdefghij, xyz, , )\r\n");
}

TEST(SocketBuiltinsRun, EtrPacketsGoInPiecesWithProgressAndComeBackWhole) {
  uint32_t size = 0;
  uint32_t received = 0;
  LoopbackPeer peer([&](platform::Socket s) {
    // Receives the image the script sends, then sends it back.
    uint8_t word[4];
    ASSERT_TRUE(ReceiveExactly(s, word, 4));
    // The word gives the size of the whole image with itself included, so size - 4 bytes are still
    // to come and the word is put back in front for the echo.
    size = platform::bytes::GetU32(word);
    std::vector<uint8_t> image(size);
    std::memcpy(image.data(), word, 4);
    ASSERT_TRUE(ReceiveExactly(s, image.data() + 4, size - 4));
    received = size;
    platform::SendSocket(s, image.data(), static_cast<int32_t>(image.size()));
  });
  ZovSandbox sandbox;
  const ZovRun run = sandbox.RunText("let s = " + peer.Connect() +
                                     " in let p = 0 in let q = 0 in\n"
                                     "let t = (\"big\", byte 2600000, 7) in\n"
                                     "let sent = etrsendpacket (s, t, p) in\n"
                                     "let back = etrrecvpacket (s, q) in\n"
                                     "(p, q, back 0, back 2, length (b2s (back 1)))");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // Pieces of 1 MiB, 1 MiB and the rest: 40 after the first, 80 after the second.
  EXPECT_EQ(run.out, "(80, 100, big, 7, 2600000)\r\n");
  EXPECT_GT(size, 2600000u);
  // 2621440 is 2.5 MiB. Up to that size a piece of 1 MiB is at least 40 percent of the image,
  // which the expected progress of 80 after two pieces rests on.
  EXPECT_LE(size, 2621440u);
  EXPECT_EQ(received, size);
}

// Each reply breaks the packet format in another way, and the script still ends with exit code 0.
// A size of 0x40 promises 64 bytes but 10 come before the close; zero is an empty result; 2 is
// less than the word itself; 0x7fffffff is over the limit; 0x10 matches its 16 bytes, so only the
// checksum can refuse it.
TEST(SocketBuiltinsRun, EtrRecvPacketFailuresAreResults) {
  struct Case {
    std::string sent;
    const char* printed;
  } cases[] = {
      {std::string("\x40\0\0\0abcdef", 10), "Connection terminated"},
      {std::string("\0\0\0\0", 4), "()"},
      {std::string("\x02\0\0\0", 4), "ETRRecvPacket - size field < 4"},
      {std::string("\xff\xff\xff\x7f", 4), "ETRRecvPacket - size field > 100000000"},
      {std::string("\x10\0\0\0abcdefghijkl", 16), "TupleFromETR checksum failure"},
  };
  for (const Case& c : cases) {
    LoopbackPeer peer([&](platform::Socket s) { SendText(s, c.sent); });
    ZovSandbox sandbox;
    const ZovRun run = sandbox.RunText("etrrecvpacket (" + peer.Connect() + ")");
    EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
    EXPECT_EQ(run.out, std::string(c.printed) + "\r\n") << c.printed;
  }
}

TEST(SocketBuiltinsRun, ConnectFailureIsItsText) {
  // A port nobody listens on: a socket bound but never listening.
  platform::Socket unused = platform::CreateSocket(AF_INET, SOCK_STREAM, 0);
  platform::SocketAddress any = platform::ResolveAddress("127.0.0.1", "0", AF_INET, SOCK_STREAM, true).front();
  // Port 0 lets the system choose a free port. The socket stays open until the script has ended,
  // so no other program can start listening on that port meanwhile.
  platform::BindSocket(unused, any);
  platform::SocketAddress bound;
  platform::LocalAddress(unused, &bound);
  ZovSandbox sandbox;
  const ZovRun run =
      sandbox.RunText("connect (\"127.0.0.1\", \"" + std::to_string(platform::AddressPort(bound)) + "\", 1)");
  platform::CloseSocket(unused);
  EXPECT_EQ(run.exitCode, 0);
  // Only the start is compared; the reason after it is left open.
  EXPECT_EQ(run.out.rfind("Cannot connect to 127.0.0.1 because ", 0), 0u) << run.out;
}

TEST(SocketBuiltinsRun, WrongOperandsStopTheScriptWithTheirMessages) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"sendpacket (1, 2)", "sendpacket requires tuple of form (ref_rv, string_rv|byte_rv)"},
      {"connect \"x\"", "connect requires tuple of order 2, 3 or 4"},
      {"connect (\"x\", \"1\", \"y\")", "connect requires tuple of form (string_rv, string_rv, ref)"},
      {"recvchunk (1, \"a\")", "recvchunk requires ref as 2nd arg"},
      {"etrsendpacket (1, (2,3), \"p\")", "etrsendpacket requires ref variable as optional 3rd arg"},
      {"etrrecvpacket \"s\"", "etrrecvpacket requires ref (or (ref, Variable))"},
      {"actionfind (1, \"09\", 3)", "actionfind requires tuple of format (ref, str, k)"},
      {"actionnext (1, \"09\", \"k\", 0, \"m\")", "actionnext requires tuple of format (ref, str, k, da, mask)"},
      {"actionbutton (1, \"S\", \"data\")", "actionbutton requires tuple of format (ref, str, str)"},
  };
  for (const Case& c : cases) {
    ZovSandbox sandbox;
    const std::string path = sandbox.WriteScript("bad.zov", c.script);
    const ZovRun run = sandbox.Run({path});
    EXPECT_EQ(run.exitCode, 1) << c.script;
    // The log must name the script's path and line before the message, so this also checks where
    // the error is reported.
    EXPECT_NE(sandbox.ErrorLog().find(path + " line 1, " + c.message), std::string::npos)
        << c.script << "\n" << sandbox.ErrorLog();
  }
}

}  // namespace
