// The name and network services in scripts run by the zov program: DNS against a dnsmasq
// answering a test zone on a loopback port, echoes to this machine and, in a private
// network namespace, to a loopback that ignores them, and the adapters of such a namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "zov/main/tests/run_zov.h"

namespace {

constexpr char kDnsmasq[] = "/usr/sbin/dnsmasq";
// The shell in PrivateNetworkRun::Run exits with this code when the set-up commands fail, and
// SKIP_WITHOUT_NAMESPACE looks for it, so a machine that can't make the network skips the test
// instead of failing it.
constexpr int kSetupFailed = 77;

// Binds a UDP socket to the loopback port; 0 when the port is taken.
int BindLoopback(uint16_t port) {
  // Close-on-exec keeps the socket out of the dnsmasq and zov processes started later; a copy
  // inherited there would hold the port after this process closed its own.
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
  close(s);
  return 0;
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back in
// network byte order. The socket is closed again because the caller, or dnsmasq, has to bind the
// port itself.
uint16_t FreeLoopbackPort() {
  int s = BindLoopback(0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// dnsmasq answering only from its own records for the zone "test".
class TestZone {
 public:
  // port_ is declared first and so is set before the body builds the --port word from it. The
  // constructor returns once the zone answers or the tries are used up, so a test has to check
  // ready() before it relies on the zone.
  TestZone() : port_(FreeLoopbackPort()) {
    std::vector<std::string> words = {kDnsmasq, "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv",
                                      "--no-hosts", "--pid-file=", "--bind-interfaces", "--listen-address=127.0.0.1",
                                      "--port=" + std::to_string(port_), "--local=/test/", "--user=",
                                      "--host-record=a.test,1.2.3.4,2001:db8::4", "--mx-host=mail.test,mx.test,10",
                                      "--ptr-record=4.3.2.1.in-addr.arpa,a.test"};
    // The pointers lead into the strings of words, which must therefore stay unchanged until
    // posix_spawn has returned. The null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kDnsmasq, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    // A failed try costs about 200 ms, 100 waiting in poll and 100 asleep, so 50 tries give
    // dnsmasq roughly ten seconds to start.
    for (int i = 0; pid_ != 0 && i < 50 && !ready_; i++) ready_ = Answers();
  }
  // A pid_ of 0 means nothing was started; kill with 0 would signal the test's own process group.
  // Waiting after SIGTERM reaps the child, so it has ended and let go of its port when the
  // destructor returns.
  ~TestZone() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  // Whether a query for a.test gets an answer within 100 ms.
  bool Answers() const {
    static const uint8_t query[] = {0x12, 0x34, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'a', 4, 't', 'e', 's', 't', 0, 0, 1, 0, 1};
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd wait{s, POLLIN, 0};
    // The reply's content does not matter here. A recv of zero bytes takes the datagram off the
    // queue and gives 0, while a socket error that woke poll gives -1 and counts as no answer.
    bool answered = poll(&wait, 1, 100) > 0 && recv(s, nullptr, 0, 0) >= 0;
    close(s);
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return answered;
  }
  uint16_t port_;
  pid_t pid_ = 0;
  bool ready_ = false;
};

TEST(NameServicesRun, DnsQueriesAgainstATestZone) {
  TestZone zone;
  ASSERT_TRUE(zone.ready()) << "dnsmasq did not start";
  struct Case {
    const char* query;
    const char* printed;
  };
  // The address prints as the integer whose lowest byte comes first: 1 + 2*256 + 3*65536 +
  // 4*16777216 = 67305985. The zone knows mail.test only by its mail exchanger, so asking for its
  // address gives "no records", whereas nosuch.test does not exist at all and gives a name error.
  const Case cases[] = {
      {"dnsquery (\"a.test\", 1)", "67305985"},  // 1.2.3.4 in network byte order
      {"dnsquery (\"mail.test\", 15)", "mx.test"},
      {"dnsquery (\"4.3.2.1.in-addr.arpa\", 12)", "a.test"},
      {"dnsquery (\"a.test\", 28)", "()"},
      {"dnsquery (\"nosuch.test\", 1)", "DNS_ERROR_RCODE_NAME_ERROR"},
      {"dnsquery (\"mail.test\", 1)", "DNS_INFO_NO_RECORDS"},
      {"dnsquery (\"a.test\", 0)", "ERROR_INVALID_PARAMETER"},
  };
  // DNS failures are ordinary answers of the builtin, so the exit code is 0 even where an error
  // name is printed.
  for (const Case& c : cases) {
    ZovSandbox sandbox;
    ZovRun run = sandbox.RunText(c.query, {{"TARVO_DNS_SERVER", zone.server()}});
    EXPECT_EQ(run.exitCode, 0) << c.query << "\n" << run.err << sandbox.ErrorLog();
    EXPECT_EQ(run.out, std::string(c.printed) + "\r\n") << c.query;
  }
}

TEST(NameServicesRun, AServerThatDoesNotAnswerTimesOut) {
  // The socket is bound but never read. It has to stay open until the run has ended: with nobody
  // on the port the kernel would report it unreachable, which is a different failure from silence.
  int silent = BindLoopback(FreeLoopbackPort());
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText("dnsquery (\"a.test\", 1)",
                               {{"TARVO_DNS_SERVER", "127.0.0.1:" + std::to_string(ntohs(address.sin_port))}});
  close(silent);
  EXPECT_EQ(run.out, "ERROR_TIMEOUT\r\n") << run.err;
}

// A server that answers every query with its question and one answer record of the
// given type and data bytes, the record's name pointing at the question.
class DamagedAnswers {
 public:
  // The thread starts in the body, after the members are initialised, so it finds socket_ and
  // stop_ ready. It takes copies of type, data and cut because the parameters are gone once the
  // constructor returns.
  DamagedAnswers(uint16_t type, std::vector<uint8_t> data, bool cut) : socket_(BindLoopback(0)) {
    thread_ = std::thread([this, type, data, cut] {
      while (!stop_) {
        pollfd wait{socket_, POLLIN, 0};
        // The time limit on poll brings the loop back to stop_ at least every 100 ms while no
        // query comes, which bounds how long the destructor waits.
        if (poll(&wait, 1, 100) <= 0) continue;
        uint8_t query[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got = recvfrom(socket_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // A DNS header is 12 bytes long; anything shorter has no complete header to turn into a
        // reply.
        if (got < 12) continue;
        // Copying the query keeps its id and question, by which a client matches the reply. Only
        // the header's flags and the low byte of its answer count are changed.
        std::vector<uint8_t> reply(query, query + got);
        reply[2] = 0x81;
        reply[3] = 0x80;
        reply[7] = 1;  // one answer
        // The name is a pointer to offset 12, where the question starts right after the header.
        // Type and length go high byte first, so three data bytes give the length bytes 0, 3.
        const uint8_t record[] = {0xc0, 12, static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1, 0, 0, 0, 60,
                                  static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
        reply.insert(reply.end(), record, record + sizeof record);
        if (!cut) reply.insert(reply.end(), data.begin(), data.end());
        sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    });
  }
  // The order matters: the thread uses the socket until it has seen stop_, so the socket may be
  // closed only after the join.
  ~DamagedAnswers() {
    stop_ = true;
    thread_.join();
    close(socket_);
  }
  std::string server() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }

 private:
  int socket_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

TEST(NameServicesRun, DamagedAnswersAreRefused) {
  struct Case {
    const char* query;
    uint16_t type;
    std::vector<uint8_t> data;
    bool cut;  // the record's data left out although its length is given
  };
  // The last pointer leads to offset 255. A reply to a query holding just the question for
  // mail.test has 12 + 15 + 12 + 4 = 43 bytes, so the target lies well outside it.
  const Case cases[] = {
      {"dnsquery (\"a.test\", 1)", 1, {1, 2, 3}, false},             // an address of three bytes
      {"dnsquery (\"a.test\", 1)", 1, {1, 2, 3, 4}, true},           // the answer ends early
      {"dnsquery (\"mail.test\", 15)", 15, {0, 10}, false},          // an exchange without a name
      {"dnsquery (\"mail.test\", 15)", 15, {0, 10, 0xc0, 0xff}, false},  // a name pointing past the end
  };
  for (const Case& c : cases) {
    DamagedAnswers server(c.type, c.data, c.cut);
    ZovSandbox sandbox;
    ZovRun run = sandbox.RunText(c.query, {{"TARVO_DNS_SERVER", server.server()}});
    EXPECT_EQ(run.exitCode, 0) << c.query << "\n" << run.err << sandbox.ErrorLog();
    EXPECT_EQ(run.out, "DNS_ERROR_BAD_PACKET\r\n") << c.query;
  }
}

TEST(NameServicesRun, AnswersWithoutAService) {
  struct Case {
    const char* script;
    const char* printed;
  };
  // 16909060 is 0x01020304, an address given as an integer. For the echo that succeeds only the
  // type of the answer is compared, so the test does not depend on its value.
  const Case cases[] = {
      {"dnsupdate (\"h\", 16909060, \"d\", \"u\", \"p\")", "ERROR_NOT_SUPPORTED"},
      {"ping (\"1.2.3\", 1000)", "ping - Invalid IP address format"},
      {"ping (\"127.0.0.300\", 1000)", "ping - Invalid IP address format"},
      {"gettype (ping (\"127.0.0.1\", 1000))", "REF_RV"},
  };
  for (const Case& c : cases) {
    ZovSandbox sandbox;
    ZovRun run = sandbox.RunText(c.script);
    EXPECT_EQ(run.exitCode, 0) << c.script << "\n" << run.err << sandbox.ErrorLog();
    EXPECT_EQ(run.out, std::string(c.printed) + "\r\n") << c.script;
  }
}

TEST(NameServicesRun, WrongOperandsEndTheRun) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"dnsquery \"a.test\"", "dnsquery requires a 2-tuple"},
      {"dnsquery (1, 1)", "Invalid type for dnsquery, integer    as 1st operand"},
      {"dnsupdate (\"h\", \"1.2.3.4\", \"d\", \"u\", \"p\")", "Invalid type for dnsupdate, string     as 2nd operand"},
      {"ping (\"127.0.0.1\")", "ping requires a 2-tuple"},
      {"macaddress \"0\"", "Invalid type for macaddress, string    "},
  };
  for (const Case& c : cases) ExpectRunTimeError(c.script, c.message);
}

// Runs the script in a private network namespace after the setup commands; skips when the
// machine gives no such namespace or the setup cannot be made there.
class PrivateNetworkRun : public ::testing::Test {
 protected:
  ZovRun Run(const std::string& setup, const std::string& script) {
    // The words after the -c text become the shell's $0 and $1, so exec replaces the shell with
    // zov on the script and the exit code is zov's own. The set-up's output goes to stderr to
    // leave only zov's on stdout.
    ZovRun run = sandbox_.Run({"-rn", "sh", "-c", "(" + setup + ") >&2 || exit " + std::to_string(kSetupFailed) +
                                                      "; exec \"$0\" \"$@\"",
                               BuiltProgram("zov"), sandbox_.WriteScript("script.zov", script)},
                              {}, "/usr/bin/unshare");
    return run;
  }
  ZovSandbox sandbox_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper
// function the test would carry on. A message from unshare itself is recognised by the program's
// name in stderr.
#define SKIP_WITHOUT_NAMESPACE(run)                                                                        \
  if ((run).exitCode == kSetupFailed || (run).err.find("unshare") != std::string::npos)                  \
  GTEST_SKIP() << "no private network namespace with that set-up on this machine: " << (run).err

TEST_F(PrivateNetworkRun, AnEchoNobodyAnswersTimesOut) {
  auto started = std::chrono::steady_clock::now();
  // Loopback starts out down in a new network namespace, so it is brought up first. The setting to
  // ignore echoes holds for that namespace alone.
  ZovRun run = Run("ip link set lo up && echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all", "ping (\"127.0.0.1\", 300)");
  auto took = std::chrono::steady_clock::now() - started;
  SKIP_WITHOUT_NAMESPACE(run);
  EXPECT_EQ(run.out, "Timed out\r\n") << run.err;
  // The measured time includes starting unshare and the set-up, so it can only serve as a lower
  // bound for the 300 ms wait.
  EXPECT_GE(took, std::chrono::milliseconds(300));
}

TEST_F(PrivateNetworkRun, AnAdapterGivesItsAddressAndHardwareAddress) {
  // A dummy interface; where the kernel has no dummy driver, the first end of a veth pair.
  ZovRun run = Run("(ip link add d0 type dummy || ip link add x0 type veth peer name d0) && "
                   "ip link set d0 address 02:00:00:00:00:01 && ip addr add 192.0.2.5/24 dev d0 && ip link set d0 up",
                   "(macaddress 0, macaddress 5)");
  SKIP_WITHOUT_NAMESPACE(run);
  // Adapter 0 is d0, not the loopback, which exists there too. Index 5 has no adapter and gives an
  // empty text, hence nothing after the comma.
  EXPECT_EQ(run.out, "(192.0.2.5 02-00-00-00-00-01, )\r\n") << run.err;
}

}  // namespace
