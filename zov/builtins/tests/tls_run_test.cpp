// TLS builtins in scripts run by the zov program, against TLS peers of the test's own on
// loopback (the system's TLS library, certificates made for the run): what a script makes of
// a server's chain, what it exchanges over a verified connection, a script that answers a
// client's handshake, and peers that break the handshake.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <regex>
#include <string>

#include "platform/sockets/socket.h"
#include "zov/builtins/tests/loopback_server.h"
#include "zov/main/tests/run_zov.h"

namespace {

// A root, two intermediates under it, and under them leaves for "localhost" and for another
// name, made with the openssl program in the folder.
class Certificates {
 public:
  // Runs one shell script that makes all keys and certificates. set -e stops it at the first
  // command that fails, so made_ is true only when the script got to its end. Each chain file
  // starts with the leaf, followed by int2 and int1, the order in which a server sends them. The
  // root is left out, because the other side must already trust it.
  explicit Certificates(const std::string& folder) : folder_(folder) {
    const std::string script =
        "set -e; cd '" + folder + "'\n"
        "printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign,cRLSign\\n' > ca.ext\n"
        "printf 'basicConstraints=CA:FALSE\\nsubjectAltName=DNS:localhost\\n' > localhost.ext\n"
        "printf 'basicConstraints=CA:FALSE\\nsubjectAltName=DNS:other.example\\n' > other.ext\n"
        "key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out $1.key 2>/dev/null; }\n"
        "key root; openssl req -x509 -new -key root.key -subj '/CN=Tarvo Test Root' -days 2 -out root.pem "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign\n"
        "sign() { key $1; openssl req -new -key $1.key -subj \"$2\" -out $1.csr; "
        "openssl x509 -req -in $1.csr -CA $3.pem -CAkey $3.key -CAcreateserial -days 2 -extfile $4 -out $1.pem "
        "2>/dev/null; }\n"
        "sign int1 '/CN=Tarvo Test Intermediate 1' root ca.ext\n"
        "sign int2 '/CN=Tarvo Test Intermediate 2' int1 ca.ext\n"
        "sign localhost '/CN=localhost' int2 localhost.ext\n"
        "sign other '/CN=other.example' int2 other.ext\n"
        "cat localhost.pem int2.pem int1.pem > localhost-chain.pem\n"
        "cat other.pem int2.pem int1.pem > other-chain.pem\n";
    made_ = std::system(script.c_str()) == 0;
  }
  // Must be true before any path is used; the fixture's SetUp checks it.
  bool made() const { return made_; }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
  bool made_ = false;
};

// The leaf's name picks both the chain file and its key, so the two belong together. The caller
// owns the context and frees it.
SSL_CTX* ServerContext(const Certificates& certificates, const std::string& leaf) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_chain_file(context, certificates.path(leaf + "-chain.pem").c_str());
  SSL_CTX_use_PrivateKey_file(context, certificates.path(leaf + ".key").c_str(), SSL_FILETYPE_PEM);
  return context;
}

// A TLS server for one connection of a script: the handshake with the leaf's chain, then the
// exchange (not run when the handshake fails).
class TlsServer {
 public:
  // The peer's function captures this, so a TlsServer must stay where it was built while the peer
  // runs; the exchange is copied into it.
  TlsServer(const Certificates& certificates, const std::string& leaf, std::function<void(SSL*)> exchange)
      : context_(ServerContext(certificates, leaf)), peer_([this, exchange](platform::Socket s) {
          SSL* ssl = SSL_new(context_);
          SSL_set_fd(ssl, s);
          if (SSL_accept(ssl) == 1) exchange(ssl);
          // SSL_set_fd leaves the socket with its owner, so this frees the TLS state and does not
          // close the connection.
          SSL_free(ssl);
        }) {}
  ~TlsServer() { SSL_CTX_free(context_); }
  std::string Connect() const { return peer_.Connect(); }

 private:
  // Declared before peer_ so that it is already built when the peer's function first uses it.
  SSL_CTX* context_;
  LoopbackPeer peer_;
};

// Reads one byte at a time so that nothing after the newline is taken from the next reader. A
// close or an error ends the line early, and the text so far comes back without a newline.
std::string ReadLine(SSL* ssl) {
  std::string line;
  char c;
  while (line.empty() || line.back() != '\n') {
    if (SSL_read(ssl, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

// A short text goes out as one TLS record, which the test of recvchunk and recvbyte depends on.
void Write(SSL* ssl, const std::string& text) { SSL_write(ssl, text.data(), static_cast<int>(text.size())); }

// Gives each test a sandbox with its own fresh certificates in it, and the environment that makes
// a script trust their root.
class TlsBuiltinsRun : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without certificates.
  void SetUp() override { ASSERT_TRUE(certificates_.made()) << "openssl could not make the test certificates"; }
  std::string Quoted(const std::string& name) const { return "\"" + certificates_.path(name) + "\""; }
  // The test's root is the one trusted root.
  std::vector<std::pair<std::string, std::string>> TrustingTheRoot() const {
    // Both variables are set so that the system's own certificate file and folder play no part in
    // the result.
    return {{"SSL_CERT_FILE", certificates_.path("root.pem")}, {"SSL_CERT_DIR", sandbox_.folder()}};
  }

  ZovSandbox sandbox_;
  // Needs the sandbox's folder, so it has to stay declared after sandbox_.
  Certificates certificates_{sandbox_.folder()};
};

// With 0 as its second operand secure gives the listing, and it does so although the script has
// not been told to trust the test's root. The root shows up only as the last issuer, since the
// server does not send it.
TEST_F(TlsBuiltinsRun, TheListingNamesThePeerAndTheRestOfItsChain) {
  TlsServer server(certificates_, "localhost", [](SSL*) {});
  const ZovRun run = sandbox_.RunText("let c = " + server.Connect() + " in secure (c, 0, \"localhost\")");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  EXPECT_EQ(run.out,
            "Peer certificates:\r\n"
            "Subject: /CN=localhost, Issuer: /CN=Tarvo Test Intermediate 2\r\n"
            "Subject: /CN=Tarvo Test Intermediate 2, Issuer: /CN=Tarvo Test Intermediate 1\r\n"
            "Subject: /CN=Tarvo Test Intermediate 1, Issuer: /CN=Tarvo Test Root\r\n\r\n");
}

TEST_F(TlsBuiltinsRun, AVerifiedConnectionCarriesLinesChunksAndBytesAndItsClose) {
  std::string heard;
  std::string second;
  bool closedCleanly = false;
  {
    // The two sides take turns: each write here answers a line that the script has just sent, so
    // neither waits for bytes that the other has not yet been asked for.
    TlsServer server(certificates_, "localhost", [&](SSL* ssl) {
      heard = ReadLine(ssl);
      Write(ssl, "first line\n");
      second = ReadLine(ssl);
      // One record: recvchunk takes its first five bytes, recvbyte what is left of it.
      Write(ssl, "12345tail");
      char byte;
      // A return of 0 with SSL_ERROR_ZERO_RETURN means that the closing notice of TLS arrived; a
      // connection that was merely dropped gives another error. The 0 passed on is the result just
      // tested.
      closedCleanly = SSL_read(ssl, &byte, 1) == 0 && SSL_get_error(ssl, 0) == SSL_ERROR_ZERO_RETURN;
    });
    const ZovRun run = sandbox_.RunText(
        "let c = " + server.Connect() + " in\n"
        "let s = secure (c, 1, \"localhost\") in\n"
        "let e = send (s, \"hello server\n\") in\n"
        "let l = recvline s in\n"
        "let e2 = send (s, s2b \"more\n\") in\n"
        "let k = recvchunk (s, 5) in\n"
        "let b = recvbyte s in\n"
        "let z = close s in\n"
        "(s, e, l, e2, k, b2s b)",
        TrustingTheRoot());
    ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
    // A send that worked gives the empty string, hence the two empty places, and the connection
    // itself prints as $ ssl $.
    EXPECT_EQ(run.out, "($ ssl $, , first line\n, , 12345, tail)\r\n");
  }
  // The server has left its block by now, so what its function stored can be compared.
  EXPECT_EQ(heard, "hello server\n");
  EXPECT_EQ(second, "more\n");
  EXPECT_TRUE(closedCleanly) << "the server saw no closing notice";
}

// Each case breaks one condition only: "other" has a trusted chain but the wrong name, and
// "localhost" has the right name but no known root. The refusal is a printed text, and the run
// still ends with 0.
TEST_F(TlsBuiltinsRun, APeerThatCannotBeVerifiedIsRefusedWithTheReason) {
  const struct {
    const char* leaf;
    bool trustRoot;
    const char* reason;
  } cases[] = {
      {"other", true, "hostname mismatch"},
      {"localhost", false, "unable to get local issuer certificate"},
  };
  for (const auto& c : cases) {
    TlsServer server(certificates_, c.leaf, [](SSL*) {});
    const ZovRun run = sandbox_.RunText("let c = " + server.Connect() + " in secure (c, 1, \"localhost\")",
                                        c.trustRoot ? TrustingTheRoot() : std::vector<std::pair<std::string, std::string>>{
                                                                                {"SSL_CERT_FILE", "/nonexistent"}});
    EXPECT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
    EXPECT_NE(run.out.find("certificate verify failed"), std::string::npos) << c.leaf << ": " << run.out;
    EXPECT_NE(run.out.find(c.reason), std::string::npos) << c.leaf << ": " << run.out;
  }
}

// The huge record announces 0xffff, 65535 bytes, more than a TLS record may hold. The half hello
// announces 0x5a, 90 bytes, and the close comes after 6 of them. Whatever the peer does, the
// script must get a one-line text and end normally.
TEST_F(TlsBuiltinsRun, AHandshakeThePeerBreaksIsAText) {
  // What the peer does once the script's client hello has come.
  const struct {
    const char* name;
    std::string answer;
  } cases[] = {
      {"closes", ""},
      {"answers garbage", "HTTP/1.0 400 Bad Request\r\n\r\n"},
      {"announces a huge record", std::string("\x16\x03\x03\xff\xff\x02\x00", 7)},
      {"sends half a server hello", std::string("\x16\x03\x03\x00\x5a\x02\x00\x00\x56\x03\x03", 11)},
  };
  for (const auto& c : cases) {
    LoopbackPeer peer([&](platform::Socket s) {
      char hello[512];
      // One receive is enough: the peer only has to know that the hello has begun to arrive, and
      // does not look at it.
      platform::ReceiveSocket(s, hello, sizeof hello);
      SendText(s, c.answer);
    });
    const ZovRun run = sandbox_.RunText("let c = " + peer.Connect() + " in secure (c, 1, \"localhost\")",
                                        TrustingTheRoot());
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err << sandbox_.ErrorLog();
    // Accepts either form of error text but insists on a single line, without fixing the exact
    // reason.
    EXPECT_TRUE(std::regex_match(run.out, std::regex("(error:|SSL_ERROR_)[^\\r]+\r\n"))) << c.name << ": " << run.out;
  }
}

// A script that listens, accepts one client and, once the client's first bytes have reached
// its queue, answers the handshake with the files; then the steps.
std::string CertifyingScript(const std::string& port, const std::string& files, const std::string& steps) {
  // The first oktoaccept makes the accept queue before listen, so an early client is not missed.
  // The files go in as two further operands of certify, and the steps must end in an expression,
  // since the text before them stops at "in".
  return "let q = oktoaccept () in\n"
         "let a = listen (\"127.0.0.1\", " + port + ") in\n"
         "let s = accept () in\n"
         "let n = 0 in\n"
         "let w = valof (while oktorecv () = 0 do n := n + 1; res 1) in\n"
         "let t = certify (s, " + files + ") in\n" + steps;
}

TEST_F(TlsBuiltinsRun, AScriptAnswersAClientsHandshakeAndTalksWithIt) {
  ReservedPort port;
  // The script needs a thread of its own because the handshake and the talk after it need both
  // sides to run at once.
  auto server = std::async(std::launch::async, [&] {
    return sandbox_.RunText(CertifyingScript(port.text(), Quoted("localhost-chain.pem") + ", " + Quoted("localhost.key"),
                                             "let e = send (t, \"hello client\n\") in\n"
                                             "let l = recvline t in\n"
                                             "let z = close t in (t, e, l)"));
  });
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  // The client knows the root alone, so its handshake succeeds only if the script sends both
  // intermediates along with the leaf.
  SSL_CTX_load_verify_locations(context, certificates_.path("root.pem").c_str(), nullptr);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  platform::Socket client = ConnectWhenListening(port.number());
  ASSERT_NE(client, platform::kInvalidSocket);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, client);
  // Makes the client check the name in the leaf as well as its chain.
  SSL_set1_host(ssl, "localhost");
  // The client hello goes out at once, before the script takes the socket over.
  EXPECT_EQ(SSL_connect(ssl), 1) << ERR_error_string(ERR_get_error(), nullptr);
  EXPECT_EQ(ReadLine(ssl), "hello client\n");
  Write(ssl, "hello script\n");
  // Waits for the script to read the line and close its side before the client's state is freed.
  const ZovRun run = server.get();
  SSL_free(ssl);
  SSL_CTX_free(context);
  platform::CloseSocket(client);
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  EXPECT_EQ(run.out, "($ ssl $, , hello script\n)\r\n");
}

// The two file cases fail on what certify is given, the other two on what the client sends. In all
// four the reason becomes the value of t, which the script prints before it ends with exit code 0.
TEST_F(TlsBuiltinsRun, CertifyRefusesWithTheReason) {
  const struct {
    const char* name;
    std::string files;
    // Empty means that a real TLS client starts a handshake instead.
    std::string clientSends;
    // A regular expression for the whole output up to its line end, so extra text fails the case.
    const char* pattern;
  } cases[] = {
      {"key of another certificate", Quoted("localhost-chain.pem") + ", " + Quoted("other.key"), "",
       "Private key does not match the public certificate"},
      {"no certificate file", Quoted("missing.pem") + ", " + Quoted("localhost.key"), "", "error:[^\\r]+"},
      {"a client speaking no TLS", Quoted("localhost-chain.pem") + ", " + Quoted("localhost.key"),
       "GET / HTTP/1.0\r\n\r\n", "SSL_ERROR_SSL"},
      {"a client announcing a huge record", Quoted("localhost-chain.pem") + ", " + Quoted("localhost.key"),
       std::string("\x16\x03\x01\xff\xff\x01\x00", 7), "SSL_ERROR_SSL"},
  };
  for (const auto& c : cases) {
    ReservedPort port;
    auto server = std::async(std::launch::async, [&] {
      return sandbox_.RunText(CertifyingScript(port.text(), c.files, "t"));
    });
    platform::Socket client = ConnectWhenListening(port.number());
    ASSERT_NE(client, platform::kInvalidSocket);
    // A TLS client's hello for the cases that do not name their bytes.
    if (c.clientSends.empty()) {
      SSL_CTX* context = SSL_CTX_new(TLS_client_method());
      SSL* ssl = SSL_new(context);
      SSL_set_fd(ssl, client);
      // The result is not looked at, since the script refuses these handshakes. The call is needed
      // for its hello, which ends the script's wait for first bytes.
      SSL_connect(ssl);
      SSL_free(ssl);
      SSL_CTX_free(context);
    } else {
      SendText(client, c.clientSends);
    }
    // The client's socket stays open until the script has answered, so the reason cannot come from
    // the client closing first.
    const ZovRun run = server.get();
    platform::CloseSocket(client);
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err << sandbox_.ErrorLog();
    EXPECT_TRUE(std::regex_match(run.out, std::regex(std::string(c.pattern) + "\r\n"))) << c.name << ": " << run.out;
  }
}

// The port does have a listener, so a refusal here cannot be mistaken for a failed connection.
TEST(SecureConnects, ASecureConnectIsRefusedBeforeAnyConnection) {
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 1);
  platform::SocketAddress local;
  platform::LocalAddress(listener, &local);
  ZovSandbox sandbox;
  const ZovRun run =
      sandbox.RunText("connects (\"127.0.0.1\", \"" + std::to_string(platform::AddressPort(local)) + "\")");
  pollfd waiting{listener, POLLIN, 0};
  // The listening socket becomes readable when a connection waits to be accepted, so 0 after 200
  // ms means that none came. The script has ended by then.
  const int pending = poll(&waiting, 1, 200);
  platform::CloseSocket(listener);
  EXPECT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out, "SecureSocket failed connecting to 127.0.0.1 because WSAEOPNOTSUPP\r\n");
  EXPECT_EQ(pending, 0) << "the listener saw a connection";
}

TEST(SecureLibraries, TheTlsAndSshLibrariesAreNotLinked) {
  FILE* ldd = popen(("ldd '" + BuiltProgram("zov") + "'").c_str(), "r");
  ASSERT_NE(ldd, nullptr);
  std::string listed;
  char buffer[4096];
  // Reads until the output ends, so that ldd can finish before pclose asks for its exit status.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, ldd)) > 0;) listed.append(buffer, n);
  ASSERT_EQ(pclose(ldd), 0);
  // Shows that the listing is a real one; the two searches after it would also succeed on empty
  // output.
  EXPECT_NE(listed.find("libc.so"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("libssl"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("libssh2"), std::string::npos) << listed;
}

// The messages count operands from 1: the number 2 in certify (1, 2, "k") is reported as the 2nd.
// These scripts open no connection, so the operands are what ends each run.
TEST(TlsOperands, WrongOperandsStopTheScriptWithTheirMessages) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"secure (1, 2)", "secure requires a 3-tuple"},
      {"certify (1, 2, \"k\")", "Invalid type for certify, integer    as 2nd operand"},
      {"recvline \"s\"", "recvline requires ref or ssl"},
      {"send (\"s\", \"x\")", "send requires ref or ssl 1st arg"},
  };
  for (const auto& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
