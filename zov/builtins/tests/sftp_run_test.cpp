// SFTP builtins in scripts run by the zov program, against Debian's OpenSSH server on a
// loopback port. The server runs as the test's own user, in user and mount namespaces of its
// own whose account files hold one user with a password, so nothing of the machine's accounts
// is touched; where namespaces are not allowed the server tests are skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/sockets/socket.h"
#include "zov/builtins/tests/loopback_server.h"
#include "zov/main/tests/run_zov.h"

namespace {

// The name is pasted into colon-separated account lines and into printf formats, so it must
// contain neither a colon nor a percent sign.
constexpr const char* kUser = "tarvotest";
// The password stands in single quotes in a shell command and in double quotes in a script, so it
// can hold a space but neither kind of quote.
constexpr const char* kPassword = "s3cret word";
// The account files and the inner namespace must use the same number, because a server without
// root rights can log in only the user it runs as.
constexpr uid_t kServerUid = 1000;

// A file that is missing or cannot be read gives empty text. The wait for the server relies on
// this, as its first look may come before the child has created the log.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The folder of one server: its host keys, account files, configuration, log and the user's
// home folder.
class ServerFolder {
 public:
  // The steps are joined so that the first failure stops the rest, and made() is true only if all
  // of them worked. The folder's path is put in single quotes for the shell and so must not
  // contain one.
  explicit ServerFolder(const std::string& folder) : folder_(folder) {
    const std::string hash = "openssl passwd -6 '" + std::string(kPassword) + "'";
    // The host keys have an empty passphrase, so the server can load them unattended. The password
    // hash reaches printf as an argument for %s; its dollar signs come from a command substitution
    // inside double quotes, and the shell does not expand them again.
    made_ = mkdir(home().c_str(), 0700) == 0 &&
            Shell("cd '" + folder + "' && ssh-keygen -q -t ed25519 -N '' -f key_a && ssh-keygen -q -t ed25519 -N '' -f key_b"
                  " && printf 'root:x:0:0::/root:/bin/sh\\n" + kUser + ":x:" + std::to_string(kServerUid) + ":" +
                  std::to_string(kServerUid) + "::" + home() + ":/bin/sh\\n' > passwd"
                  " && printf 'root:x:0:\\n" + kUser + ":x:" + std::to_string(kServerUid) + ":\\n' > group"
                  " && printf '" + kUser + ":%s:19000:0:99999:7:::\\n' \"$(" + hash + ")\" > shadow && chmod 600 shadow");
  }
  bool made() const { return made_; }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  // The account file names this folder as the user's home, so relative names in the SFTP scripts,
  // such as big.bin, end up here.
  std::string home() const { return folder_ + "/home"; }
  // The known-hosts line of the server's key on the port.
  std::string KnownHostsLine(const std::string& key, uint16_t port) const {
    // A port other than 22 needs the bracketed host form. The public key file supplies the key
    // type, the key, a comment and the line end.
    return "[127.0.0.1]:" + std::to_string(port) + " " + ReadWhole(path(key + ".pub"));
  }

 private:
  std::string folder_;
  bool made_ = false;
};

// Debian's sshd on the port with one of the folder's host keys, as long as the object lives.
class SshServer {
 public:
  // The constructor returns once the server listens, has exited, or ten seconds have passed, so
  // callers must ask listening() before they use it. Log and configuration are named after the
  // key.
  SshServer(const ServerFolder& folder, uint16_t port, const std::string& key) : log_(folder.path(key + ".log")) {
    const std::string config = folder.path(key + ".config");
    // With PAM off the server checks passwords against the shadow file itself, and passwords are
    // the only way in. The INFO level gives the "Server listening" and "Failed password" lines
    // that the wait and the tests search for.
    WriteWhole(config, "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + folder.path(key) +
                           "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                           "PubkeyAuthentication no\nAuthorizedKeysFile none\nStrictModes no\nUseDNS no\n"
                           "Subsystem sftp internal-sftp\nLogLevel INFO\n");
    // Mounts in the outer namespace, the server as the user of the accounts in the inner one.
    const std::string inside = "mount --bind '" + folder.path("passwd") + "' /etc/passwd && mount --bind '" +
                               folder.path("shadow") + "' /etc/shadow && mount --bind '" + folder.path("group") +
                               "' /etc/group && exec unshare -U --map-user=" + std::to_string(kServerUid) +
                               " --map-group=" + std::to_string(kServerUid) + " /usr/sbin/sshd -D -e -f '" + config + "'";
    // The child goes from unshare to sh, to the second unshare and to sshd by exec alone, and -D
    // keeps sshd in the foreground. So pid_ is the server's own process, and the signal and the
    // waits reach it directly.
    pid_ = fork();
    if (pid_ == 0) {
      // The -e option makes sshd log to standard error, which stays redirected across each exec;
      // this is the file Log() reads.
      freopen(log_.c_str(), "w", stderr);
      freopen("/dev/null", "w", stdout);
      // The outer namespaces give the process root rights over its own mounts only, so the bound
      // account files are seen by the server and not by the rest of the machine.
      execlp("unshare", "unshare", "-Urm", "sh", "-c", inside.c_str(), static_cast<char*>(nullptr));
      // Reached only if unshare could not be started. _exit leaves without running the test
      // program's exit handlers or flushing the buffers copied by fork.
      _exit(127);
    }
    listening_ = WaitUntilListening(port);
  }
  ~SshServer() {
    // A failed fork leaves -1 here, and kill with -1 would signal every process the user is
    // allowed to signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waiting for the end reaps the child and makes sure the server has let go of its port before
    // another one is started on it.
    waitpid(pid_, nullptr, 0);
  }
  bool listening() const { return listening_; }
  std::string Log() const { return ReadWhole(log_); }

 private:
  // The log is polled every 20 milliseconds. Since no trial connection is made, the log holds no
  // login lines but those of the test's own scripts.
  bool WaitUntilListening(uint16_t port) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Log().find("Server listening") != std::string::npos) return true;
      // WNOHANG gives 0 while the child runs and its pid once it has ended, so a machine that
      // forbids namespaces is noticed at once and not after ten seconds.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    (void)port;
    return false;
  }

  std::string log_;
  pid_t pid_ = -1;
  bool listening_ = false;
};

class SftpBuiltinsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_folder_.made()) << "ssh-keygen or openssl could not make the server's files";
    // The known key is key_a's, so a server started with key_a is a known host and one started
    // with key_b looks like a host whose key has changed.
    WriteWhole(knownHosts(), server_folder_.KnownHostsLine("key_a", port_.number()));
  }
  // Starts the server with the key; false (the test skipped) where it cannot run here.
  bool Start(const std::string& key) {
    // The old server must be gone first: assignment alone would start the new one while the old
    // one still held the same port.
    server_.reset();
    server_ = std::make_unique<SshServer>(server_folder_, port_.number(), key);
    return server_->listening();
  }
  std::string knownHosts() const { return sandbox_.folder() + "/known_hosts"; }
  // Builds the text of a login expression for a script, the port as a bare number because a string
  // there is a type error. The expression gives empty text on success and the name of the failed
  // step otherwise.
  std::string Login(const std::string& password = kPassword) const {
    return "sftpauthenticate (\"127.0.0.1\", " + port_.text() + ", \"" + kUser + "\", \"" + password + "\")";
  }
  ZovRun Run(const std::string& script, std::vector<std::pair<std::string, std::string>> environment = {}) const {
    environment.emplace_back("ZOV_KNOWN_HOSTS", knownHosts());
    return sandbox_.RunText(script, environment);
  }

  ZovSandbox sandbox_;
  ZovSandbox server_sandbox_;
  // Members are built in this order and destroyed in reverse: the folder needs its sandbox's path,
  // and the server, declared last, stops before its port and files go.
  ServerFolder server_folder_{server_sandbox_.folder()};
  ReservedPort port_;
  std::unique_ptr<SshServer> server_;
};

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave only the helper and the test would run on.
#define START_OR_SKIP(key) \
  if (!Start(key)) GTEST_SKIP() << "sshd cannot run in namespaces of its own here:\n" << server_->Log()

TEST_F(SftpBuiltinsRun, FilesGoUpAndComeBackWholeAndAreListedAndRenamed) {
  START_OR_SKIP("key_a");
  // The size is 5 * 1024 * 1024 = 5242880 bytes, the same number the script passes to sftpget. The
  // fixed seed gives the same bytes on each run.
  std::string big(5 * 1024 * 1024, '\0');
  std::mt19937 random(40);
  for (char& c : big) c = static_cast<char>(random());
  WriteWhole(sandbox_.folder() + "/big.bin", big);
  // The bindings are steps in order: small.txt is fetched before it is renamed, and the directory
  // is listed after the rename and before the session ends.
  const ZovRun run = Run("let a = " + Login() + " in\n"
                         "let p = sftpput (\"big.bin\", f2b (file \"" + sandbox_.folder() + "/big.bin\")) in\n"
                         "let g = sftpget (\"big.bin\", 5242880) in\n"
                         "let v = save (\"" + sandbox_.folder() + "/back.bin\", g) in\n"
                         "let q = sftpput (\"small.txt\", s2b \"abc\") in\n"
                         "let padded = sftpget (\"small.txt\", 6) in\n"
                         "let w = save (\"" + sandbox_.folder() + "/padded.bin\", padded) in\n"
                         "let r = sftprename (\"small.txt\", \"renamed.txt\") in\n"
                         "let d = sftpdirectory \".\" in\n"
                         "let e = sftpend () in\n"
                         "(a, p, q, r, e, d)");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  // Five empty texts, one for each step that succeeded, come before the listing: an opening
  // bracket, five times a comma and a blank, and the listing's own bracket make 12 characters.
  EXPECT_EQ(run.out.substr(0, 12), "(, , , , , (") << run.out;
  // A size beyond the file's end comes back as zero bytes.
  EXPECT_EQ(ReadWhole(sandbox_.folder() + "/padded.bin"), std::string("abc\0\0\0", 6));
  // Comparing inside EXPECT_TRUE keeps a failure from printing both five-megabyte strings.
  EXPECT_TRUE(ReadWhole(sandbox_.folder() + "/back.bin") == big) << "the file came back changed";
  // The server's copy is checked too, so damage on the way up that is undone on the way down would
  // still show.
  EXPECT_TRUE(ReadWhole(server_folder_.home() + "/big.bin") == big);
  // Each entry is the name and the server's long listing line, which shows the file private.
  EXPECT_NE(run.out.find("(renamed.txt, -rw-------"), std::string::npos) << run.out;
  // The 3 is the size in the listing line of renamed.txt, which holds "abc".
  EXPECT_NE(run.out.find(" 3 "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("small.txt"), std::string::npos) << run.out;
  struct stat made {};
  ASSERT_EQ(stat((server_folder_.home() + "/renamed.txt").c_str(), &made), 0);
  // The mask removes the file type bits; what remains must let the owner read and write and nobody
  // else do anything.
  EXPECT_EQ(made.st_mode & 0777, 0600u);
}

TEST_F(SftpBuiltinsRun, AWrongPasswordIsRefused) {
  START_OR_SKIP("key_a");
  // The second builtin shows that a refused login leaves no session behind for later calls to use.
  const ZovRun run = Run("let a = " + Login("not it") + " in (a, sftprename (\"x\", \"y\"))");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  EXPECT_EQ(run.out, "(libssh2_userauth_password failed, sftprename failed)\r\n");
  // The server's own log proves that the password was sent and turned down there, unlike in the
  // next test.
  EXPECT_NE(server_->Log().find("Failed password for " + std::string(kUser)), std::string::npos) << server_->Log();
}

TEST_F(SftpBuiltinsRun, AChangedHostKeyIsRefusedBeforeThePasswordGoes) {
  START_OR_SKIP("key_b");
  const ZovRun run = Run(Login());
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox_.ErrorLog();
  EXPECT_EQ(run.out, "libssh2_knownhost_check failed\r\n");
  // The server logs a line with this word when a password is tried, so its absence shows that the
  // client left after the key check.
  EXPECT_EQ(server_->Log().find("password"), std::string::npos) << server_->Log();
}

TEST_F(SftpBuiltinsRun, AnUnknownHostIsRefusedUnlessNewHostsAreAcceptedAndThenRecorded) {
  START_OR_SKIP("key_a");
  // This replaces the line written by SetUp, so the file exists but knows no host.
  WriteWhole(knownHosts(), "# nobody yet\n");
  EXPECT_EQ(Run(Login()).out, "libssh2_knownhost_check failed\r\n");
  EXPECT_EQ(ReadWhole(knownHosts()), "# nobody yet\n");
  EXPECT_EQ(Run(Login(), {{"ZOV_ACCEPT_NEW_HOSTS", "1"}}).out, "\r\n");
  const std::string key = ReadWhole(server_folder_.path("key_a.pub"));
  const std::string recorded = ReadWhole(knownHosts());
  // The text after the key's last blank is its comment, which is cut off because the recorded line
  // need only match in host, type and key.
  const std::string line = "[127.0.0.1]:" + port_.text() + " " + key.substr(0, key.rfind(' '));
  // Searching from position 0 makes this a test of the beginning: the old content must still be
  // there, followed directly by the new line, and anything may come after the key.
  EXPECT_EQ(recorded.rfind("# nobody yet\n" + line, 0), 0u) << recorded;
  // Recorded once, the host is known without the setting.
  EXPECT_EQ(Run(Login()).out, "\r\n");
}

TEST(SftpWithoutServer, EveryBuiltinBeforeALoginIsAFailureText) {
  ZovSandbox sandbox;
  // Without a session, listing, fetching and storing all answer with the failure text of the open,
  // sftprename has its own, and sftpend gives empty text as it does after a real session.
  const ZovRun run = sandbox.RunText(
      "(sftprename (\"a\", \"b\"), sftpdirectory \".\", sftpget (\"a\", 3), sftpput (\"a\", s2b \"x\"), sftpend ())");
  ASSERT_EQ(run.exitCode, 0) << run.err << sandbox.ErrorLog();
  EXPECT_EQ(run.out,
            "(sftprename failed, libssh2_sftp_open_ex failed, libssh2_sftp_open_ex failed, libssh2_sftp_open_ex failed, "
            ")\r\n");
}

TEST(SftpWithoutServer, APeerThatSpeaksNoSshFailsTheHandshake) {
  // The second case gives a valid greeting of 17 bytes, then a packet length of 0xfffffff0, over
  // four billion, and a padding length of 4; only 64 more bytes follow.
  const struct {
    const char* name;
    std::string sent;
  } cases[] = {
      {"garbage", "HTTP/1.0 400 Bad Request\r\n\r\n"},
      {"a huge packet length", std::string("SSH-2.0-Hostile\r\n\xff\xff\xff\xf0\x04", 22) + std::string(64, 'x')},
  };
  for (const auto& c : cases) {
    // The peer speaks first and then takes in the client's greeting once before it finishes.
    LoopbackPeer peer([&](platform::Socket s) {
      SendText(s, c.sent);
      char hello[4096];
      platform::ReceiveSocket(s, hello, sizeof hello);
    });
    ZovSandbox sandbox;
    const ZovRun run = sandbox.RunText("sftpauthenticate (\"127.0.0.1\", " + peer.port() + ", \"u\", \"p\")",
                                       {{"ZOV_KNOWN_HOSTS", sandbox.folder() + "/known_hosts"}});
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err << sandbox.ErrorLog();
    EXPECT_EQ(run.out, "libssh2_session_handshake failed\r\n") << c.name;
  }
}

TEST(SftpWithoutServer, WrongOperandsStopTheScriptWithTheirMessages) {
  // Operands are checked before a login is needed, so no server runs here. The type name is padded
  // to ten characters and a blank follows, hence the five blanks after "string".
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"sftpauthenticate (\"h\", \"22\", \"u\", \"p\")", "Invalid type for sftpauthenticate, string     as 2nd operand"},
      {"sftpput (\"a\", \"text\")", "Invalid type for sftpput, string     as 2nd operand"},
      {"sftpget \"a\"", "sftpget requires a 2-tuple"},
  };
  for (const auto& c : cases) ExpectRunTimeError(c.script, c.message);
}

}  // namespace
