// Server scripts run by the zov program: a script listens on loopback, and the test (or a
// second zov) is its client. What the client receives and what the script prints.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "platform/sockets/socket.h"
#include "zov/builtins/tests/loopback_server.h"
#include "zov/main/tests/run_zov.h"

namespace {

TEST(SocketServerRun, AScriptAcceptsReceivesEditsLinesAndAnswers) {
  ReservedPort port;
  ZovSandbox sandbox;
  // The accept queue is made before the script listens, so the client cannot come too early.
  auto server = std::async(std::launch::async, [&] {
    return sandbox.RunText(
        "let q = oktoaccept () in\n"
        "let a = listen (\"127.0.0.1\", " + port.text() + ") in\n"
        "let n = 0 in\n"
        "let w = valof (while oktoaccept () = 0 do n := n + 1; res oktoaccept ()) in\n"
        "let s = accept () in\n"
        "let r0 = oktorecv () in\n"
        "let h0 = send (s, \"\") in\n"
        "let h = send (s, \"hello\") in\n"
        "let m = recv () in\n"
        "let e = send (s, m 1) in\n"
        "let tl = recvblock () in\n"
        "let e2 = send (s, \"line\") in\n"
        "let r1 = valof (while oktorecv () = 0 do n := n + 1; res oktorecv ()) in\n"
        "let z = recv () in\n"
        "let c = recv () in\n"
        "(q, a, w, r0, h0, h, m 1, m 2, tl 1, tl 2, r1, z 1, z 2, c 1, c 2, m 0 = s, z 0 = s, c 0 = s)");
  });
  platform::Socket client = ConnectWhenListening(port.number());
  ASSERT_NE(client, platform::kInvalidSocket);
  // Nothing is sent before the greeting, so the script's first oktorecv finds nothing.
  EXPECT_EQ(ReceiveExactly(client, 5), "hello");
  SendText(client, "ping");
  EXPECT_EQ(ReceiveExactly(client, 4), "ping");
  // Typing: each key is one chunk, sent once the previous echo is back.
  const struct {
    const char* key;
    const char* echo;
  } keys[] = {{"a", "a"}, {"b", "b"}, {"\b", "\b \b"}, {"c", "c"}};
  for (const auto& key : keys) {
    SendText(client, key.key);
    EXPECT_EQ(ReceiveExactly(client, std::string(key.echo).size()), key.echo) << key.key;
  }
  SendText(client, "\r");
  // The carriage return is not echoed: the next bytes are the script's own.
  EXPECT_EQ(ReceiveExactly(client, 4), "line");
  SendText(client, "z");
  platform::CloseSocket(client);
  const ZovRun run = server.get();
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "(0, 127.0.0.1, 1, 0, , , ping, 1, ac\r, 1, 1, z, 1, , 0, 1, 1, 1)\r\n");
}

TEST(SocketServerRun, EtrRecvTakesAMessageThatCameInManyChunks) {
  ReservedPort port;
  ZovSandbox serverBox;
  ZovSandbox clientBox;
  auto server = std::async(std::launch::async, [&] {
    return serverBox.RunText(
        "let a = listen (\"127.0.0.1\", " + port.text() + ") in\n"
        "let m = etrrecv () in\n"
        "let t = m 1 in\n"
        "let e = etrsend (m 0, t) in\n"
        "let c = etrrecv () in\n"
        "(m 2, t 0, t 2, c 1, c 2, c 0 = m 0)");
  });
  // The client asks for notifications, so each of its receives after the first waits for
  // the event code that data on its socket puts on the window's command queue.
  const ZovRun client = clientBox.RunText("let s = connect (\"127.0.0.1\", \"" + port.text() +
                                          "\", 30, 77) in\n"
                                          "let p = 0 in let q = 0 in\n"
                                          "let x = etrsendpacket (s, (\"big\", byte 2600000, 7), p) in\n"
                                          "let back = etrrecvpacket (s, q) in\n"
                                          "(p, q, back 0, back 2, length (b2s (back 1)))");
  EXPECT_EQ(client.exitCode, 0) << client.err << clientBox.ErrorLog();
  // Two full pieces of 1 MiB out of 2.5 MiB before the last: the progress stays at 80.
  EXPECT_EQ(client.out, "(80, 100, big, 7, 2600000)\r\n");
  const ZovRun run = server.get();
  ASSERT_EQ(run.exitCode, 0) << run.err << serverBox.ErrorLog();
  EXPECT_EQ(run.out, "(1, big, 7, (), 0, 1)\r\n");
}

TEST(SocketServerRun, SendOnlyWritesToTheScriptsOwnSockets) {
  std::string wire;
  ReservedPort port;
  ZovSandbox sandbox;
  auto server = std::async(std::launch::async, [&] {
    return sandbox.RunText("let q = oktoaccept () in\n"
                           "let a = listen (\"127.0.0.1\", " + port.text() + ") in\n"
                           "let s = accept () in\n"
                           "let x = send (s, \"x\") in\n"
                           "let c = close s in\n"
                           "(x, send (s, \"y\"), send (1, \"z\"), send (999, \"z\"))");
  });
  platform::Socket client = ConnectWhenListening(port.number());
  ASSERT_NE(client, platform::kInvalidSocket);
  wire = ReceiveExactly(client, 2);
  platform::CloseSocket(client);
  const ZovRun run = server.get();
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  // A closed socket, standard output and a number never opened are no sockets of the script.
  EXPECT_EQ(run.out, "(, WSAENOTSOCK, WSAENOTSOCK, WSAENOTSOCK)\r\n");
  EXPECT_EQ(wire, "x");
}

TEST(SocketServerRun, ASocketClosedWithItsCloseStillQueuedIsNotTheNextClients) {
  ReservedPort port;
  ZovSandbox sandbox;
  // The first client has sent "a" and gone; the script closes its socket before reading that
  // close, then takes the next client. The late close names the first client only.
  auto server = std::async(std::launch::async, [&] {
    return sandbox.RunText("let q = oktoaccept () in\n"
                           "let a = listen (\"127.0.0.1\", " + port.text() + ") in\n"
                           "let ctl = accept () in\n"
                           "let one = accept () in\n"
                           "let m = recv () in\n"
                           "let n = 0 in\n"
                           "let w = valof (while oktorecv () = 0 do n := n + 1; res 1) in\n"
                           "let x = close one in\n"
                           "let g = send (ctl, \"go\") in\n"
                           "let two = accept () in\n"
                           "let c = recv () in\n"
                           "let h = send (two, \"hi\") in\n"
                           "(m 1, c 2, c 0 = one, two = one, h)");
  });
  platform::Socket control = ConnectWhenListening(port.number());
  ASSERT_NE(control, platform::kInvalidSocket);
  platform::Socket first = platform::ConnectTcp("127.0.0.1", port.number(), 5000);
  SendText(first, "a");
  platform::CloseSocket(first);
  EXPECT_EQ(ReceiveExactly(control, 2), "go");
  platform::Socket second = platform::ConnectTcp("127.0.0.1", port.number(), 5000);
  EXPECT_EQ(ReceiveExactly(second, 2), "hi");
  platform::CloseSocket(second);
  platform::CloseSocket(control);
  const ZovRun run = server.get();
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "(a, 0, 1, 0, )\r\n");
}

TEST(SocketServerRun, ListeningOnATakenPortEndsTheRunWithItsReason) {
  platform::Socket taken = platform::ListenTcp("127.0.0.1", 0, 1);
  platform::SocketAddress bound;
  platform::LocalAddress(taken, &bound);
  ZovSandbox sandbox;
  const ZovRun run =
      sandbox.RunText("listen (\"127.0.0.1\", " + std::to_string(platform::AddressPort(bound)) + ")");
  platform::CloseSocket(taken);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("listen, cannot bind 127.0.0.1 because WSAEADDRINUSE"), std::string::npos) << run.err;
}

TEST(SocketServerRun, WrongOperandsAndReadingBeforeListeningStopTheScript) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"listen 5", "listen expects (str, ref) i.e. (IP, Port)"},
      {"listen (\"127.0.0.1\", \"80\")", "listen expects (str, ref) i.e. (IP, Port)"},
      {"send 1", "send requires tuple of order 2"},
      {"send (1, 2)", "send requires tuple of form (ref_rv, string_rv)"},
      {"send (\"a\", \"b\")", "send requires ref or ssl 1st arg"},
      {"recv ()", "recv before listen"},
      {"recvblock ()", "recvblock before listen"},
      {"oktorecv ()", "oktorecv before listen"},
      {"etrrecv ()", "etrrecv before listen"},
  };
  for (const auto& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
