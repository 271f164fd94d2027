// The real selvok serving the sample company's web folder over loopback: files byte for
// byte with their headers, paths that must not leave the folder, requests that break the
// limits, many and hostile clients, certificate chains, protocol versions, start-up
// failures and the request numbers that name the shared blocks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Selvok/tests/fixture.h"
#include "Selvok/tests/tlsclient.h"
#include "platform/desktop/shared_memory.h"

namespace {

// Drives live selvok processes over TLS and checks their answers, log lines, exit codes and shared
// memory blocks. The suite shares one site_ and one server_, so files a test adds to the company
// folder stay there for the tests after it. Tests that need other settings or certificates start a
// SelvokProcess of their own on the same folder. The usual path is Get to build a request, Fetch
// to send it, and StatusLine or SplitAnswer to take the answer apart; kNotFound is a complete
// answer, compared whole.
const std::string kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// A file that can't be opened gives an empty string, the same as an empty file, so callers that
// need content must check for it.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The URL goes in unencoded, so that "/..\\secret.png" or a ready-made %20 reaches the server
// exactly as the test wrote it.
std::string Get(const std::string& url) { return "GET " + url + " HTTP/1.1\r\nHost: localhost\r\n\r\n"; }

// Without a line end the whole text is returned, so an empty answer gives "", which the tests use
// for no answer at all.
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class SelvokTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A write to a connection the server has dropped must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    // The site comes first because the server is started in its company folder with its
    // certificate files. TearDownTestSuite goes the other way, ending the server before its folder
    // is removed.
    site_ = new SampleSite();
    server_ = new SelvokProcess(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete site_;
  }
  static SampleSite* site_;
  static SelvokProcess* server_;
};

SampleSite* SelvokTest::site_ = nullptr;
SelvokProcess* SelvokTest::server_ = nullptr;

// The plain path and the /HJ01/ alias must lead to the same file. The log shows the URL decoded
// and without its query: "/shop%20front.png?x=1" is logged as "/shop front.png".
TEST_F(SelvokTest, ServesTheWebFolderByteForByte) {
  const struct {
    const char* url;
    const char* file;
    const char* type;
    const char* logged;
  } cases[] = {
      {"/logo.png", "logo.png", "image/png", "Request: GET /logo.png\r\n"},
      {"/HJ01/logo.png", "logo.png", "image/png", "Request: GET /HJ01/logo.png\r\n"},
      {"/shop%20front.png?x=1", "shop front.png", "image/png", "Request: GET /shop front.png\r\n"},
      {"/style.css", "style.css", "text/css", "Request: GET /style.css\r\n"},
      {"/HJ01/workshop.bmp", "workshop.bmp", "image/x-windows-bmp", "Request: GET /HJ01/workshop.bmp\r\n"},
  };
  for (const auto& c : cases) {
    const std::string expected = FileBytes(site_->Web(c.file));
    // FileBytes gives "" for a missing file; without this check an empty body could pass as equal
    // to it.
    ASSERT_FALSE(expected.empty()) << "makesample wrote no " << c.file;
    const Answer answer = SplitAnswer(Fetch(server_->port(), Get(c.url)));
    EXPECT_EQ(StatusLine(answer.head), "HTTP/1.1 200 OK") << c.url;
    EXPECT_EQ(HeaderIn(answer.head, "Server"), "Quillan Computer Selvok") << c.url;
    EXPECT_EQ(HeaderIn(answer.head, "Content-Type"), c.type) << c.url;
    EXPECT_EQ(HeaderIn(answer.head, "Content-Length"), std::to_string(expected.size())) << c.url;
    EXPECT_EQ(HeaderIn(answer.head, "Connection"), "close") << c.url;
    EXPECT_TRUE(HeaderIn(answer.head, "Last-modified").ends_with(" GMT")) << c.url;
    EXPECT_TRUE(HeaderIn(answer.head, "Date").ends_with(" GMT")) << c.url;
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the bytes of an
    // image.
    EXPECT_TRUE(answer.body == expected) << c.url << ": " << answer.body.size() << " bytes";
    // The log line travels through the pipe and the reader thread and may arrive after the answer,
    // so it is waited for.
    EXPECT_TRUE(server_->WaitForLog(c.logged)) << c.url;
  }
}

// An independent client checks the handshake: curl accepts the server only if its certificate
// matches the one given and is valid for the name localhost.
TEST_F(SelvokTest, CurlFetchesTheLogoAgainstTheCertificate) {
  const std::string saved = site_->folder.path() + "/curl-logo.png";
  const auto [output, code] =
      RunProgram({"/usr/bin/curl", "--silent", "--show-error", "--include", "--output", saved, "--cacert",
                  site_->certificates.selfSigned,
                  "https://localhost:" + std::to_string(server_->port()) + "/HJ01/logo.png"},
                 site_->folder.path());
  ASSERT_EQ(code, 0) << output;
  // --include puts the headers into the saved file as well, so the comparison starts 4 characters
  // after the start of the blank line's \r\n\r\n.
  EXPECT_EQ(FileBytes(saved).substr(FileBytes(saved).find("\r\n\r\n") + 4), FileBytes(site_->Web("logo.png")));
}

TEST_F(SelvokTest, NothingOutsideTheCompanyFolderIsServed) {
  // The file lies one level above the web folder, where "/../secret.png" and the link escape.png
  // would both really reach it. A 404 therefore comes from the refusal and not from a missing
  // file.
  std::ofstream(site_->company + "/secret.png") << "not for the web";
  std::filesystem::create_symlink("../secret.png", site_->Web("escape.png"));
  std::filesystem::create_symlink("/etc/passwd", site_->Web("passwd.png"));
  std::filesystem::create_directory(site_->Web("folder.png"));
  // Opening a pipe that nobody writes to would normally block the reader, so this case also shows
  // that the server doesn't hang on it.
  ASSERT_EQ(mkfifo(site_->Web("pipe.png").c_str(), 0600), 0);
  // Leaves a file of 0 bytes, which is expected to be answered like a missing one.
  std::ofstream(site_->Web("empty.png"));
  for (const char* url : {"/../secret.png", "/..\\secret.png", "/HJ01/../secret.png", "/HJ01/..\\secret.png",
                          "/escape.png", "/passwd.png", "/folder.png", "/pipe.png", "/empty.png", "/missing.png",
                          "/HJ01/folder.png/../../secret.png"}) {
    // The complete answer is compared, so every refusal looks exactly like a file that isn't
    // there.
    EXPECT_EQ(Fetch(server_->port(), Get(url)), kNotFound) << url;
  }
}

TEST_F(SelvokTest, RequestsAreReadAcrossRecordsAndHeldToTheirLimits) {
  const std::string bigHeader = "X-Fill: " + std::string(20000, 'f') + "\r\n";
  // With its name and line end the header is 8 + 70000 + 2 = 70010 characters. The case sends
  // three pieces of 16000 and then the remaining 22010, so the limit must hold for the sum over
  // several reads.
  const std::string hugeHeader = "X-Fill: " + std::string(70000, 'f') + "\r\n";
  const struct {
    const char* name;
    std::vector<std::string> records;
    std::string status;  // "" for no answer at all
  } cases[] = {
      {"headers over three records", {"GET /logo.png HTTP/1.1\r\nHo", "st: localhost\r\n", "\r\n"}, "HTTP/1.1 200 OK"},
      {"no blank line", {"GET /logo.png HTTP/1.1\r\nHost: localhost\r\n"}, ""},
      {"no URL", {"GET\r\n\r\n"}, ""},
      {"20 KB header", {"GET /logo.png HTTP/1.1\r\n" + bigHeader + "\r\n"}, "HTTP/1.1 200 OK"},
      {"70 KB header",
       {"GET /logo.png HTTP/1.1\r\n" + hugeHeader.substr(0, 16000), hugeHeader.substr(16000, 16000),
        hugeHeader.substr(32000, 16000), hugeHeader.substr(48000) + "\r\n"},
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"body of 10^12 bytes", {"POST /logo.png HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\n"},
       "HTTP/1.1 413 Content Too Large"},
      {"length not a number", {"POST /logo.png HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello"}, "HTTP/1.1 400 Bad Request"},
      {"3000-character URL", {"GET /" + std::string(3000, 'u') + ".png HTTP/1.1\r\n\r\n"}, "HTTP/1.1 414 URI Too Long"},
      {"body in its own record", {"POST /logo.png HTTP/1.1\r\ncontent-length: 5\r\n\r\n", "hello"}, "HTTP/1.1 200 OK"},
  };
  // The 10^12-byte body is announced but never sent, so its 413 must come from the headers alone.
  // The request without a blank line never becomes complete and gets no answer.
  for (const auto& c : cases) {
    TlsClient client(server_->port());
    ASSERT_TRUE(client.Connected()) << c.name;
    for (const std::string& record : c.records) ASSERT_TRUE(client.Send(record)) << c.name;
    client.FinishSending();
    const std::string answer = client.ReadAll();
    EXPECT_EQ(StatusLine(answer), c.status) << c.name;
    // Refusals carry no body and close the connection. The 200 answers are left out because they
    // carry the file, the empty ones because there is nothing to check.
    if (!c.status.empty() && c.status != "HTTP/1.1 200 OK") {
      EXPECT_TRUE(answer.ends_with("\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")) << c.name;
    }
  }
}

TEST_F(SelvokTest, TwoHundredClientsAtOnceAreAllServed) {
  const std::string logo = FileBytes(site_->Web("logo.png"));
  // Counted by 200 threads at once, hence atomic. The threads use logo and served by reference, so
  // all are joined before the count is read.
  std::atomic<int> served{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 200; ++i) {
    clients.emplace_back([&] {
      if (SplitAnswer(Fetch(server_->port(), Get("/logo.png"))).body == logo) ++served;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(served.load(), 200);
}

TEST_F(SelvokTest, HostileClientsDoNotStopTheServer) {
  const int garbage = ConnectPlain(server_->port());
  // Sends 18 readable characters and 100000 bytes of 0xff where a TLS handshake is expected. The
  // result of send is ignored, since the server may drop the connection before it has taken them
  // all.
  const std::string junk = "GET / HTTP/1.1\r\n\r\n" + std::string(100000, '\xff');
  send(garbage, junk.data(), junk.size(), MSG_NOSIGNAL);
  char ignored[256];
  // Reads until the server closes (0) or the connection fails (-1), so the next client comes only
  // after this one was dropped.
  while (recv(garbage, ignored, sizeof ignored, 0) > 0) {
  }
  close(garbage);
  {
    TlsClient leaving(server_->port());
    ASSERT_TRUE(leaving.Send(Get("/workshop.bmp")));
    // Part of the answer must have arrived before the reset, so that the client leaves while being
    // served and not before.
    EXPECT_FALSE(leaving.ReadSome(1000).empty());
    leaving.Reset();
  }
  {
    // Completes the handshake and goes away without sending a request.
    TlsClient silentAfterHandshake(server_->port());
    ASSERT_TRUE(silentAfterHandshake.Connected());
  }
  // The proof for the whole test: the same process still answers and hasn't been replaced or
  // ended.
  EXPECT_EQ(StatusLine(Fetch(server_->port(), Get("/logo.png"))), "HTTP/1.1 200 OK");
  EXPECT_TRUE(server_->Running());
}

TEST_F(SelvokTest, SilentAndTricklingClientsAreDroppedWhileOthersAreServed) {
  // Two connections at most: the silent and the trickling client hold both until dropped.
  SelvokProcess limited(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "",
                        {{"SELVOK_IDLE_SECONDS", "1"}, {"SELVOK_REQUEST_SECONDS", "3"}, {"SELVOK_CONNECTIONS", "2"}});
  // A bare TCP connection that never starts the handshake, so only the idle limit of 1 s can end
  // it.
  const int silent = ConnectPlain(limited.port());
  std::atomic<int> trickled{0};
  // A byte every 500 ms stays below the idle limit, so only the 3 s for the whole request can stop
  // this client. The 43 characters of the request would otherwise take over 21 s.
  std::thread trickling([&] {
    TlsClient client(limited.port());
    const std::string request = Get("/logo.png");
    for (const char byte : request) {
      if (!client.Send(std::string(1, byte))) return;
      ++trickled;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  // Gives the trickling client time to take the second place, so that the fetch below has to wait
  // until one becomes free.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(StatusLine(Fetch(limited.port(), Get("/logo.png"))), "HTTP/1.1 200 OK");
  char byte;
  // recv blocks until the server closes the connection; 0 means an orderly close.
  EXPECT_EQ(recv(silent, &byte, 1, 0), 0) << "the silent client was not dropped";
  close(silent);
  trickling.join();
  // In 3 s about 6 or 7 bytes go out. The bound of 12 leaves room for a slow machine and for sends
  // that still succeed after the server has closed, yet lies far below the full 43.
  EXPECT_LT(trickled.load(), 12) << "the trickling client was not dropped";
  EXPECT_EQ(StatusLine(Fetch(limited.port(), Get("/logo.png"))), "HTTP/1.1 200 OK");
}

// A bundle may hold the intermediate alone or the leaf as well. Both must give the same two
// certificates, so the leaf isn't sent twice.
TEST_F(SelvokTest, TheChainIsTheLeafAndEveryBundleCertificate) {
  const Certificates& c = site_->certificates;
  const std::string fullBundle = site_->folder.path() + "/full-bundle.pem";
  std::ofstream(fullBundle) << FileBytes(c.leaf) << FileBytes(c.intermediate);
  for (const std::string& bundle : {c.intermediate, fullBundle}) {
    SelvokProcess chained(site_->company, c.leaf, c.leafKey, bundle);
    ClientOptions verifying;
    // The client is given just the root, so the intermediate that links it to the leaf has to come
    // from the server.
    verifying.caFile = c.root;
    TlsClient client(chained.port(), verifying);
    ASSERT_TRUE(client.Connected()) << bundle;
    EXPECT_EQ(client.PeerChainNames(), (std::vector<std::string>{"intermediate-leaf", "Test Intermediate"})) << bundle;
  }
}

TEST_F(SelvokTest, OldProtocolVersionsAreRefused) {
  ClientOptions tls11;
  tls11.maxProtocol = TLS1_1_VERSION;
  // OpenSSL 3 rules out TLS 1.1 at its default security level. Without level 0 the client itself
  // would give up and the test would pass without asking the server.
  tls11.cipherList = "DEFAULT@SECLEVEL=0";
  EXPECT_FALSE(TlsClient(server_->port(), tls11).Connected());
  // The same kind of cap at TLS 1.2 must connect, which shows that the refusal above is about the
  // version.
  ClientOptions tls12;
  tls12.maxProtocol = TLS1_2_VERSION;
  EXPECT_TRUE(TlsClient(server_->port(), tls12).Connected());
}

TEST_F(SelvokTest, StartFailuresStopWithAnErrorLineAndExitCodeOne) {
  const Certificates& c = site_->certificates;
  // The shared server holds its port throughout the test, which gives the "port taken" case a port
  // that is certain to be in use.
  const SelvokProcess& running = *server_;
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    Environment settings;
    const char* line;
  } cases[] = {
      {"missing arguments", {"HJ01", c.selfSigned}, {}, "Required arguments are CoId, Certificate & Key\r\n"},
      {"key of another certificate", {"HJ01", c.selfSigned, c.leafKey, ""}, {}, "?Selvok Error SSL_CTX_use_PrivateKey_file\r\n"},
      {"missing certificate", {"HJ01", "/nonexistent.pem", c.selfSignedKey, ""}, {}, "?Selvok Error SSL_CTX_use_certificate_file\r\n"},
      {"missing bundle", {"HJ01", c.selfSigned, c.selfSignedKey, "/nonexistent.pem"}, {},
       "?Selvok Error SSL_CTX_use_certificate_chain_file\r\n"},
      {"port taken", {"HJ01", c.selfSigned, c.selfSignedKey, ""},
       {{"SELVOK_BIND", "127.0.0.1"}, {"SELVOK_PORT", std::to_string(running.port())}}, "?Selvok Error Unable to bind\r\n"},
      {"setting out of range", {"HJ01", c.selfSigned, c.selfSignedKey, ""}, {{"SELVOK_PORT", "70000"}},
       "?Selvok Error SELVOK_PORT must be a whole number from 0 to 65535\r\n"},
  };
  for (const auto& k : cases) {
    std::vector<std::string> args = {SelvokPath()};
    args.insert(args.end(), k.arguments.begin(), k.arguments.end());
    const auto [output, code] = RunProgram(args, site_->company, k.settings);
    // A server that starts after all is killed by RunProgram after 60 s and gives -1, so it fails
    // here instead of hanging the suite.
    EXPECT_EQ(code, 1) << k.name;
    // The line is searched for, not compared with everything, because the output may hold other
    // lines too.
    EXPECT_NE(output.find(k.line), std::string::npos) << k.name << ":\n" << output;
  }
}

// The first request gets number 999999 and the next one 1, written with six digits as
// "headers000001". The URL /orders has no extension, so it goes to a script.
TEST_F(SelvokTest, RequestNumbersNameTheHeadersBlockAndWrapAfter999999) {
  SelvokProcess nearTheEnd(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "",
                           {{"SELVOK_FIRST_REQUEST", "999999"}});
  EXPECT_EQ(StatusLine(Fetch(nearTheEnd.port(), Get("/orders"))), "HTTP/1.1 404 Not Found") << "FileNotFound.zov answers";
  EXPECT_EQ(platform::SharedMemory::Open("headers999999"), nullptr) << "released with its connection";
  // The next request, for a script, waits for its body, so its block can be read meanwhile.
  const std::string head = "POST /orders HTTP/1.1\r\nContent-Length: 4\r\n\r\n";
  TlsClient waiting(nearTheEnd.port());
  ASSERT_TRUE(waiting.Send(head));
  std::unique_ptr<platform::SharedMemory> block;
  // The block appears only once the server has read the head, so it is looked for up to 200 times
  // at 25 ms, about 5 s in all.
  for (int tries = 0; tries < 200 && !block; ++tries) {
    block = platform::SharedMemory::Open("headers000001");
    if (!block) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_NE(block, nullptr);
  // The block is made in whole pages: the head and its NUL, then zeros.
  ASSERT_EQ(block->size(), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
  // Built with an explicit length so that the zeros take part in the comparison. The head is 44
  // characters; with pages of 4096 bytes, 4052 zeros must follow.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data()), block->size()),
            head + std::string(block->size() - head.size(), '\0'));
  // These 4 bytes complete the announced Content-Length, and only now can the request be answered.
  ASSERT_TRUE(waiting.Send("body"));
  EXPECT_EQ(StatusLine(waiting.ReadAll()), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(nearTheEnd.WaitForLog("Request: POST /orders\r\n"));
}

}  // namespace
