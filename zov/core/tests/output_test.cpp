// The output targets: what a file, a tuple and a client socket receive, the selection
// stack, and the end of a run that leaves no output stream unflushed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/bufstream.h"
#include "common/memory.h"
#include "common/procon.h"
#include "common/tdp.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "zov/core/compile.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/openstreams.h"
#include "zov/core/output.h"
#include "zov/core/printer.h"
#include "zov/core/tests/zov_test_support.h"

namespace {

// Binary mode lets the tests compare "\r\n" exactly. A file that cannot be opened reads as empty
// text.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TempPath(const std::string& name) { return TestAppDataFolder() + "/" + name; }

// SelectOutputFile takes a stream rather than a value, so the stream is taken out of the file
// value here.
BufStream* NewOutputFile(const std::string& path) {
  RV file = MakeOutputFile(path.c_str());
  EXPECT_EQ(file->type, FILE_RV);
  return static_cast<FileValue*>(file)->stream;
}

// Everything the peer has received so far, without waiting.
std::string Received(int socket) {
  std::string text;
  char buffer[4096];
  // MSG_DONTWAIT makes recv fail at once when nothing is waiting, which ends the loop just as a
  // closed peer does. An empty result therefore shows that the text is still held back by the
  // sender.
  ssize_t n;
  while ((n = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

TEST(OutputFile, ReceivesExactlyThePrintedText) {
  std::string path = TempPath("golden.txt");
  SelectOutputFile(NewOutputFile(path));
  // Parentheses around a single value only group, so (("x")) prints as x. The script holds a
  // backslash and an n, and both are printed unchanged.
  PrintValue(RunScript("((1, \"a\", (2, 3)), 1.5, -7, \"two\\nlines\", (), ((\"x\")), 0.1)"));
  // EndOutput has to come before the file is read: it flushes the stream and leaves no file
  // selected.
  EndOutput();
  EXPECT_EQ(OutputFile(), nullptr);
  EXPECT_EQ(ReadWhole(path), "((1, a, (2, 3)), 1.500000, -7, two\\nlines, (), x, 0.100000)");
}

TEST(OutputFile, TheEndOfARunFlushesTheSelectedFileAndUnselectedFileValues) {
  std::string selected = TempPath("selected.txt"), other = TempPath("other.txt");
  BufStream* own = NewOutputFile(other);
  SelectOutputFile(NewOutputFile(selected));
  std::string expected;
  for (int i = 0; i < 100; i++) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    WriteOutputText(line.c_str());
    expected += line;
  }
  // This stream is never selected, so its short text sits in the buffer until the end of the run
  // flushes the open streams as well.
  for (char c : std::string("kept in its buffer")) BufPutc(own, c);
  EndOutput();
  EXPECT_EQ(ReadWhole(selected), expected);
  EXPECT_EQ(ReadWhole(other), "kept in its buffer");
}

TEST(OutputFile, ARunTimeErrorFlushesOpenFilesBeforeTheProcessEnds) {
  std::string path = TempPath("on-error.txt");
  EXPECT_EXIT(
      {
        FlushOpenStreamsAtExit(OutputFile);
        SelectOutputFile(NewOutputFile(path));
        WriteOutputText("written before the error\r\n");
        ExecError("%s line %d, failed", "x.zov", 1);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadWhole(path), "written before the error\r\n");
}

TEST(OutputTuple, CollectsEachTextAndTheStackRestoresTheTargets) {
  std::string path = TempPath("stacked.txt");
  // Running the script and collecting the texts both allocate, so the tuple must stay a root until
  // the final Pop.
  RV collected = Protect(MakeTuple());
  SelectOutputFile(NewOutputFile(path));
  PushSelection();
  SelectOutputTuple(collected);
  PrintValue(RunScript("(7, \"b\")"));
  ASSERT_TRUE(PopSelection());
  WriteOutputText("back in the file");
  // Only one selection was pushed, so a second pop finds nothing and reports false.
  EXPECT_FALSE(PopSelection());
  EndOutput();
  std::string parts;
  for (ElementRef element : ElementsOf(collected)) parts += std::string(StringText(element.Value())) + "|";
  // Each text written becomes one element. The comma and the space after it are written
  // separately, so (7, "b") gives six parts.
  EXPECT_EQ(parts, "(|7|,| |b|)|");
  EXPECT_EQ(ReadWhole(path), "back in the file");
  Pop();
}

TEST(ClientSocket, TextIsSentAtALineEndOrWhenItCannotWaitInTheLineBuffer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  SelectOutputSocket(pair[0]);
  EXPECT_TRUE(OutputIsRemote());
  // 1024 characters just fit in the line buffer and wait there; the line end then sends them
  // together with itself.
  std::string exactly(1024, 'x');
  WriteOutputText(exactly.c_str());
  EXPECT_EQ(Received(pair[1]), "");
  WriteOutputText("\n");
  EXPECT_EQ(Received(pair[1]), exactly + "\n");

  // One character more cannot wait. What was held goes first, so the order of the output is kept.
  std::string longer(1025, 'y');
  WriteOutputText("kept ");
  WriteOutputText(longer.c_str());
  EXPECT_EQ(Received(pair[1]), "kept " + longer);
  WriteEscLine("coord %d %d\n", -100, 50);
  EXPECT_EQ(Received(pair[1]), "\33coord -100 50\n");
  SelectOutputSocket(0);
  EXPECT_FALSE(OutputIsRemote());
  close(pair[0]);
  close(pair[1]);
}

TEST(ClientSocket, AnAcceptedClientsInputComesFromTheQueueAndItsCloseEndsTheRun) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The queued data must be passed over before the close behind it is met. The first text still
  // goes out, then the close ends the run with code 0; exit code 3 would show that the run went
  // on.
  EXPECT_EXIT(
      {
        ClientDataQueue = CreateProCon();
        TdpOwnSocket(pair[0]);
        SelectOutputSocket(pair[0]);
        TdpQueueChunk(ClientDataQueue, pair[0], 3, static_cast<uint8_t*>(Allocate(3)));
        TdpQueueClose(ClientDataQueue, pair[0]);
        WriteOutputText("sent after dropping the client's data\n");
        WriteOutputText("never sent: the client has closed\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  // The child shares the socket pair, so what it sent is still readable here after it has ended.
  EXPECT_EQ(Received(pair[1]), "sent after dropping the client's data\n");
  close(pair[0]);
  close(pair[1]);
}

int closedWindows = 0;
void CountClose() { closedWindows++; }

TEST(ReportToServer, TextGoesToTheServerAndTheEndWaitsForItsReplyThenClosesTheWindow) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  SetTdpClientSocket(pair[0]);
  SetReportToServer(true);
  SetEndOutputCloser(CountClose);
  EXPECT_TRUE(OutputIsRemote());
  // Unlike the text for a client socket, this goes out without waiting for a line end.
  WriteOutputText("no line end");
  EXPECT_EQ(Received(pair[1]), "no line end");
  // The reply must be in the socket before EndOutput waits for it, since this single thread could
  // not send it later.
  ASSERT_EQ(send(pair[1], "done", 4, 0), 4);
  EndOutput();
  EXPECT_EQ(Received(pair[1]), "\33end\n");
  EXPECT_EQ(closedWindows, 1);
  // These settings belong to the process, not to the test, so they are undone for the tests that
  // follow.
  SetReportToServer(false);
  SetEndOutputCloser(nullptr);
  SetTdpClientSocket(0);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
