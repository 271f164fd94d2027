// The real selvok running real zov scripts from its own program folder's ws folder: the
// script chosen from the URL, its command line word for word, the request's body in its
// block, the relay of its answer piece by piece, requests that must not reach a script,
// scripts that fail, run too long or draw on a screen, and the children and blocks left
// behind.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Selvok/tests/fixture.h"
#include "Selvok/tests/tlsclient.h"
#include "platform/gdi/tests/x_server.h"
#include "platform/desktop/shared_memory.h"
#include "platform/processes/commandline.h"

namespace {

// Every test script begins so: `service` is the relay block its command line names, and
// `answer` publishes a whole 200 answer with the body given.
const std::string kPrelude =
    "let crlf = char 13 . char 10 in\n"
    "let args = whitesplit (command ()) in\n"
    "let service = args 2 in\n"
    "let number = service ! (7, 6) in\n"
    "let answer = fn body . passdata (service, \"HTTP/1.1 200 OK\" . crlf . \"Content-Length: \" . r2s (length body)\n"
    "  . crlf . crlf . body) in\n";

// A script that publishes this length into its block's word, as a script that does not keep
// the rules would, and waits until selvok changes it.
std::string WordWriter(uint32_t length) {
  // The length is written as decimal text into the script's source. The script stores it in the
  // word at offset 0 and loops until that word differs, so it ends only when the other side
  // overwrites the word.
  const std::string word = std::to_string(length);
  return kPrelude + "let block = sharedexisting (service, 4) in\n"
                    "valof (sharedd (block, 0, " + word + "); while dword (block, 0) = " + word + " do 0; res 0)";
}

std::string Get(const std::string& target, const std::string& host = "localhost") {
  return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// Without a line end, find gives npos and the whole answer is returned, so an empty answer stays
// empty.
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  // MD5 fills 16 bytes, which makes 32 lowercase hex digits, the form the script's md5 result is
  // compared with.
  for (unsigned int i = 0; i < length; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// The path as a Windows program sees it: the rooted backslash form.
std::string WindowsForm(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The processes whose parent is pid, zombies included.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    // Entries of /proc that are not processes have no readable stat line and are passed over, as
    // is a process that ended since the listing.
    if (!std::getline(stat, text)) continue;
    // The program name stands in brackets and may itself hold spaces or brackets, so the fields
    // are counted from the last closing one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // After the name come the state letter and the parent's id. The state is read only to get past
    // it, which is why zombies count too.
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      children.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
  }
  return children;
}

// The desktop's entries other than the presence files of processes, which the next process
// to start clears once their process has ended: named objects, tables, recorded exit codes.
std::set<std::string> DesktopEntries() {
  // Matches names such as "p123.live" or "c7.sock"; these come and go with processes and would
  // make two snapshots differ for no reason that matters here.
  const std::regex presence("[pc][0-9]+\\.(live|sock|ctl)");
  std::set<std::string> entries;
  // TARVO_DESKTOP must be set for the test process, as a path cannot be built from a null pointer.
  const std::filesystem::path desktop = std::getenv("TARVO_DESKTOP");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(desktop)) {
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, presence)) entries.insert(entry.path().lexically_relative(desktop).string());
  }
  return entries;
}

// One site, one program folder and one server serve the whole suite, so scripts, log text and
// request numbers carry over from test to test. A test that needs other settings starts a
// SelvokProcess of its own from a program folder.
class DynamicTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Writing to a connection the server has already closed would otherwise end the test process
    // itself.
    signal(SIGPIPE, SIG_IGN);
    site_ = new SampleSite();
    program_ = new ProgramFolder(site_->folder.path() + "/bin");
    // The answer is the script's own command line, so a test can read exactly what the server
    // built.
    program_->WriteScript("orders.zov", kPrelude + "answer (command ())");
    // Answers with the length word of the content block and the MD5 of that many bytes from offset
    // 4, for example "5 " and the digest of "hello". When the block cannot be opened it says so,
    // which is how a request without a body shows.
    program_->WriteScript(
        "body.zov", kPrelude +
                        "let content = sharedexisting (\"content\" . number, 4) in\n"
                        "answer (gettype content = \"STRING_RV\" -> \"no content block\" |\n"
                        "  (let n = dword (content, 0) and kept = \"body\" . number . \".bin\" in\n"
                        "   let saved = save (kept, content) in\n"
                        "   r2s n . \" \" . md5 ((b2s (file kept)) ! (4, n))))");
    // Breaks the status line in the middle of "200", so the relay cannot count on a piece being a
    // whole line.
    program_->WriteScript("pieces.zov", kPrelude +
                                            "valof (passdata (service, \"HTTP/1.0 2\");\n"
                                            "  res passdata (service, \"00 OK\" . crlf . crlf . \"hello world\"))");
    // Doubling ten characters until there are at least 60000 stops at 81920. Two hundred such
    // chunks make 16384000 bytes, enough for a client to leave, or stop reading, while the script
    // is still writing.
    program_->WriteScript("stream.zov", kPrelude +
                                            "let rec grow s = length s >= 60000 -> s | grow (s . s) in\n"
                                            "let chunk = grow \"0123456789\" in\n"
                                            "valof (passdata (service, \"HTTP/1.0 200 OK\" . crlf . crlf);\n"
                                            "  for k = 1 to 200 in passdata (service, chunk); res 0)");
    // Its value is a plain string that never goes through passdata, so nothing is published.
    program_->WriteScript("silent.zov", kPrelude + "\"no answer\"");
    program_->WriteScript("broken.zov", "let in (");
    // 1048573 and the four bytes of the length word make 1048577, one byte more than 1 MiB. The
    // next script claims the largest positive 32-bit length instead.
    program_->WriteScript("nearlyfits.zov", WordWriter(1048573));
    program_->WriteScript("huge.zov", WordWriter(0x7FFFFFFF));
    // Debug logging is on because the relay test looks for the line written for each piece.
    server_ = new SelvokProcess(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "",
                                {{"SELVOK_DEBUG", "1"}}, program_->Selvok());
  }
  static void TearDownTestSuite() {
    // Taken down in the reverse order of creation, so the server goes before the folders it runs
    // from and serves.
    delete server_;
    delete program_;
    delete site_;
  }
  static SampleSite* site_;
  static ProgramFolder* program_;
  static SelvokProcess* server_;
};

SampleSite* DynamicTest::site_ = nullptr;
ProgramFolder* DynamicTest::program_ = nullptr;
SelvokProcess* DynamicTest::server_ = nullptr;

TEST_F(DynamicTest, CurlGetsTheScriptsAnswerWithItsCommandLine) {
  const std::string port = std::to_string(server_->port());
  // curl checks the certificate against the self-signed one and the name localhost, so exit code 0
  // also vouches for the TLS side.
  const auto [output, code] =
      RunProgram({"/usr/bin/curl", "--silent", "--show-error", "--cacert", site_->certificates.selfSigned,
                  "https://localhost:" + port + "/orders?x=1"},
                 site_->folder.path());
  ASSERT_EQ(code, 0) << output;
  std::smatch service;
  // The block's number depends on how many requests came before, so it is taken from the output
  // and put back into the expected text.
  ASSERT_TRUE(std::regex_search(output, service, std::regex("\"(service[0-9]{6})\""))) << output;
  const std::string folder = WindowsForm(program_->path());
  // The program folder is in backslash form but "ws/" keeps its slash, and the port goes unquoted;
  // the comparison is exact, so a change in quoting or spacing fails here.
  EXPECT_EQ(output, folder + "\\zov.exe " + folder + "\\ws/orders.zov \"" + service[1].str() +
                        "\" \"HJ01\" \"?x=1\" \"\" " + port + " \"localhost:" + port + "\"");
}

// By Windows rules a backslash before a closing quote escapes it, so a query ending in one would
// swallow the next word unless the backslashes are doubled. The cases end the query, the host or
// both in backslashes, and the last leaves both empty.
TEST_F(DynamicTest, QuotedWordsSplitBackWholeWhateverTheyEndIn) {
  const struct {
    const char* target;
    const char* host;
    const char* query;  // as the script's command line splits it
  } cases[] = {
      {"/orders?a\\", "localhost", "?a\\"},
      {"/orders?a\\\\", "localhost\\", "?a\\\\"},
      {"/orders?a%20b\\c", "localhost", "?a b\\c"},
      {"/orders", "", ""},
  };
  for (const auto& c : cases) {
    const Answer answer = SplitAnswer(Fetch(server_->port(), Get(c.target, c.host)));
    ASSERT_EQ(StatusLine(answer.head), "HTTP/1.1 200 OK") << c.target;
    const std::vector<std::string> words = platform::SplitCommandLine(answer.body);
    // The eight words are interpreter, script, service block, company id, query, an empty word,
    // port and host. An empty query must still take its place, or the words after it would shift.
    ASSERT_EQ(words.size(), 8u) << answer.body;
    EXPECT_EQ(words[3], "HJ01") << answer.body;
    EXPECT_EQ(words[4], c.query) << answer.body;
    EXPECT_EQ(words[5], "") << answer.body;
    EXPECT_EQ(words[6], std::to_string(server_->port())) << answer.body;
    EXPECT_EQ(words[7], c.host) << answer.body;
  }
}

TEST_F(DynamicTest, TheScriptIsChosenFromTheUrl) {
  std::filesystem::create_directory(site_->Web("shop"));
  // The script is valid but lies outside the ws folder, and the link made next is the only way to
  // it. A 404 for "/escape" therefore shows that the link was not followed.
  std::ofstream(site_->company + "/outside.zov") << kPrelude << "answer \"escaped\"";
  std::filesystem::create_symlink(site_->company + "/outside.zov", program_->path() + "/ws/escape.zov");
  // This file exists inside ws, so the 404 for "/a:b" comes from its name and not from a missing
  // script.
  program_->WriteScript("a:b.zov", kPrelude + "answer \"colon\"");
  // A folder that bears a script's name must count as no script.
  std::filesystem::create_directory(program_->path() + "/ws/folder.zov");
  const std::string site = "HTTP/1.1 200 OK";
  const std::string missing = "HTTP/1.1 404 Not Found";
  const struct {
    const char* target;
    std::string status;
    const char* body;  // a text the body holds
  } cases[] = {
      {"/cache_x.png", site, "<h1>Harbour Joinery Pty Ltd</h1>"},
      {"/page.SOLENNE?q=<b>", site, "Query: ?q=&lt;b&gt;"},
      {"/", site, "Request: GET / HTTP/1.1"},
      {"/shop", site, "<h1>Harbour Joinery Pty Ltd</h1>"},
      {"/orders", site, "ws/orders.zov"},
      {"/nosuch", missing, "has no such page"},
      {"/escape", missing, "has no such page"},
      {"/a:b", missing, "has no such page"},
      {"/folder", missing, "has no such page"},
  };
  for (const auto& c : cases) {
    const Answer answer = SplitAnswer(Fetch(server_->port(), Get(c.target)));
    EXPECT_EQ(StatusLine(answer.head), c.status) << c.target;
    EXPECT_NE(answer.body.find(c.body), std::string::npos) << c.target << ": " << answer.body;
    // Checked for site pages, script answers and 404 pages alike, since a wrong length would leave
    // a client waiting or cut the page.
    EXPECT_EQ(HeaderIn(answer.head, "Content-Length"), std::to_string(answer.body.size())) << c.target;
  }
}

TEST_F(DynamicTest, TheBodyReachesTheScriptInItsBlock) {
  std::string large(300 * 1000, ' ');
  // Gives printable characters from "!" to "z". The i / 1000 term shifts the pattern every 1000
  // bytes, so it does not simply repeat every 90 and a lost or misplaced piece changes the digest.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('!' + (i * 7 + i / 1000) % 90);
  const struct {
    const char* name;
    std::vector<std::string> records;
    std::string expected;
  } cases[] = {
      {"GET", {Get("/body")}, "no content block"},
      {"300 KB POST",
       {"POST /body HTTP/1.1\r\nContent-Length: 300000\r\n\r\n" + large.substr(0, 100000), large.substr(100000)},
       "300000 " + Md5(large)},
      {"body in its own record", {"POST /body HTTP/1.1\r\nContent-Length: 5\r\n\r\n", "hello"}, "5 " + Md5("hello")},
      {"body cut short by the client", {"POST /body HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort"}, "5 " + Md5("short")},
      {"empty body", {"POST /body HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, "no content block"},
  };
  for (const auto& c : cases) {
    TlsClient client(server_->port());
    // The pieces are sent one after another, so the 300 KB body arrives partly with the head and
    // partly after it, and "hello" comes wholly after its head.
    for (const std::string& record : c.records) ASSERT_TRUE(client.Send(record)) << c.name;
    // Tells the server that no more will come. The case that promises 10 bytes and sends 5 depends
    // on it: the script is then given the 5 that arrived.
    client.CloseNotify();
    const Answer answer = SplitAnswer(client.ReadAll());
    EXPECT_EQ(answer.body, c.expected) << c.name;
  }
}

TEST_F(DynamicTest, PiecesAreRelayedAsTheScriptPublishesThem) {
  // The two pieces must join with nothing added or lost between them.
  EXPECT_EQ(Fetch(server_->port(), Get("/pieces")), "HTTP/1.0 200 OK\r\n\r\nhello world");
  const std::string log = server_->Log();
  std::smatch relayed;
  // "HTTP/1.0 2" is 10 bytes; the rest is 5 for "00 OK", 4 for the two line ends and 11 for the
  // text, together 20. The \1 makes all three lines name the same block.
  ASSERT_TRUE(std::regex_search(log, relayed,
                                std::regex("(service[0-9]{6}) relays 10 bytes\r\n\\1 relays 20 bytes\r\n\\1 ends with "
                                           "its length word at 0x0, exit code 0\r\n")))
      << log;
}

TEST_F(DynamicTest, AClientThatLeavesMidStreamStopsTheScript) {
  TlsClient client(server_->port());
  ASSERT_TRUE(client.Send(Get("/stream")));
  std::string received;
  // Reading 200000 bytes takes more than two chunks, so the relay is well under way, with most of
  // the 16384000 bytes still to come, when the client goes.
  while (received.size() < 200000) {
    const std::string some = client.ReadSome(65536);
    ASSERT_FALSE(some.empty());
    received += some;
  }
  client.Reset();
  // The word 0xFFFFFFFF marks an end brought about by the server, and exit code 0 shows that the
  // script then finished by itself and was not killed.
  EXPECT_TRUE(server_->WaitForLog("ends with its length word at 0xFFFFFFFF, exit code 0\r\n")) << server_->Log();
}

// An empty expected answer means the connection closes without a word. A quote or a NUL in the URL
// or host could otherwise end a word of the command line early. The NUL case gives its length, 11,
// because a plain literal would stop at the NUL.
TEST_F(DynamicTest, RequestsThatWouldChangeTheCommandLineReachNoScript) {
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {Get("/orders?a\"b"), ""},
      {Get("/or\"ders"), ""},
      {Get("/orders", "local\"host"), ""},
      {Get(std::string("/orders?a\0b", 11)), ""},
      {Get("/cache_/../orders"), ""},
      {Get("/cache_\\..\\orders"), ""},
      {Get("/..\\x"), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {Get("/orders?" + std::string(1500, 'q')),
       "HTTP/1.1 414 URI Too Long\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fetch(server_->port(), c.request), c.answer) << c.request;
  // Dropping a request must not take the server down with it.
  EXPECT_TRUE(server_->Running());
}

// Covers a script that publishes nothing, one that does not parse and two that publish a length
// the server refuses. None has sent any part of an answer, so a full 500 can still go out.
TEST_F(DynamicTest, AScriptThatGivesNoAnswerGets500) {
  const struct {
    const char* target;
    const char* logged;  // "" when nothing particular is logged
  } cases[] = {
      {"/silent", ""},
      {"/broken", ""},
      {"/nearlyfits", "ends with its length word at 0xFFFFFFFF, exit code 0\r\n"},
      {"/huge", "ends with its length word at 0xFFFFFFFF, exit code 0\r\n"},
  };
  for (const auto& c : cases) {
    // The search starts from the log's present end; otherwise the line left by "/nearlyfits" would
    // satisfy the wait for "/huge".
    const size_t logged = server_->Log().size();
    EXPECT_EQ(Fetch(server_->port(), Get(c.target)),
              "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        << c.target;
    // The answer can reach the client before the server has logged the child's end.
    EXPECT_TRUE(server_->WaitForLog(c.logged, logged)) << c.target;
  }
}

TEST_F(DynamicTest, ManyRequestsLeaveNoChildAndNoBlockBehind) {
  // Taken before the requests, so whatever earlier tests left behind is in both snapshots and
  // cannot fail the comparison.
  const std::set<std::string> before = DesktopEntries();
  // Atomic because four client threads count in it at once.
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&] {
      for (int k = 0; k < 10; ++k) {
        const std::string post = "POST /body HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
        if (SplitAnswer(Fetch(server_->port(), post)).body == "3 " + Md5("abc")) ++answered;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  // Four clients with ten requests each; a mix-up of blocks between concurrent requests would show
  // as a wrong digest and a lower count.
  EXPECT_EQ(answered.load(), 40);
  // Zombies are listed too, so this also shows that each ended child was waited for.
  EXPECT_TRUE(ChildrenOf(server_->pid()).empty());
  EXPECT_EQ(DesktopEntries(), before);
}

// The numbers are fixed by starting at 500, and a dropped request still uses up its number. So the
// cases must run in this order: request 500 meets a held headers block, 501 a held content block
// and 502 a held service block.
TEST_F(DynamicTest, ARequestWhoseBlockAnotherServerHoldsIsDropped) {
  SelvokProcess second(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "",
                       {{"SELVOK_FIRST_REQUEST", "500"}}, program_->Selvok());
  const std::string post = "POST /body HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
  const struct {
    const char* held;  // by the other server
    std::string request;
  } cases[] = {
      {"headers000500", post},
      {"content000501", post},
      {"service000502", post},
  };
  for (const auto& c : cases) {
    // Starts as true so that the assertion passes only if Create itself reports a new block.
    bool existed = true;
    std::unique_ptr<platform::SharedMemory> other = platform::SharedMemory::Create(c.held, 4096, &existed);
    ASSERT_TRUE(other && !existed) << c.held;
    std::memcpy(other->data(), "mine", 4);
    EXPECT_EQ(Fetch(second.port(), c.request), "") << c.held;
    // The byte after "mine" is compared as well, so a server that wrote its own data into the
    // block, or cleared it, would be caught.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(other->data()), 5), std::string("mine\0", 5)) << c.held;
  }
  EXPECT_EQ(SplitAnswer(Fetch(second.port(), post)).body, "3 " + Md5("abc")) << "request 503 has blocks of its own";
}

// A server of its own with short limits: long enough for a loaded machine to start zov and
// let it publish its first piece, short enough for the test.
TEST_F(DynamicTest, AScriptStillRunningAtTheTimeLimitIsKilled) {
  constexpr int kLimitSeconds = 5;
  program_->WriteScript("loop.zov", "let n = 0 in valof (while 1 do n := n + 1; res n)");
  program_->WriteScript("partly.zov", kPrelude +
                                          "let n = 0 in\n"
                                          "valof (passdata (service, \"HTTP/1.0 200 OK\" . crlf . crlf);\n"
                                          "  while 1 do n := n + 1; res n)");
  // The idle limit of 60 seconds lies far above the script limit of 5, so it cannot be what ends
  // these connections.
  SelvokProcess limited(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "",
                        {{"SELVOK_SCRIPT_SECONDS", std::to_string(kLimitSeconds)}, {"SELVOK_IDLE_SECONDS", "60"}}, program_->Selvok());
  const struct {
    const char* target;
    std::string answer;
  } cases[] = {
      {"/loop", "HTTP/1.1 504 Gateway Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {"/partly", "HTTP/1.0 200 OK\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    // "/loop" has sent nothing, so the client can still be told 504. "/partly" has already sent
    // its 200 header, so the answer just stops there.
    EXPECT_EQ(Fetch(limited.port(), Get(c.target)), c.answer) << c.target;
    // A lower bound only: the script must get its full time, while a loaded machine may take
    // longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(kLimitSeconds)) << c.target;
    EXPECT_TRUE(ChildrenOf(limited.pid()).empty()) << c.target;
  }
  const std::string killed = "killed after " + std::to_string(kLimitSeconds) + " seconds: " + WindowsForm(program_->path()) + "\\ws/";
  EXPECT_NE(limited.Log().find(killed + "loop.zov"), std::string::npos) << limited.Log();
  // A client that reads nothing holds the answer in a write: the time limit ends that too.
  TlsClient silent(limited.port());
  // No read follows, so the log line is the only sign that the script was stopped.
  ASSERT_TRUE(silent.Send(Get("/stream")));
  EXPECT_TRUE(limited.WaitForLog(killed + "stream.zov")) << limited.Log();
  EXPECT_TRUE(ChildrenOf(limited.pid()).empty());
}

// The script draws on a real display, where an open window could keep it from ending. The private
// X server keeps the test off any screen in use.
TEST_F(DynamicTest, AScriptThatDrawsOnAScreenStillEnds) {
  PrivateXServer screen;
  ASSERT_FALSE(screen.display().empty()) << "Xvfb must be installed (scripts/packages.d)";
  program_->WriteScript("draw.zov", kPrelude + "valof (brush nil; rect (2400, 1200); res answer \"drawn\")");
  // The server itself is not headless: its children are made so.
  const std::string headless = std::getenv("TARVO_HEADLESS") ? std::getenv("TARVO_HEADLESS") : "";
  // Has to go before the server starts, as a child process inherits the environment of that
  // moment. The value was copied first and is put back straight after, so later tests see it
  // unchanged.
  unsetenv("TARVO_HEADLESS");
  SelvokProcess onScreen(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "",
                         {{"DISPLAY", screen.display()}, {"SELVOK_SCRIPT_SECONDS", "60"}}, program_->Selvok());
  if (!headless.empty()) setenv("TARVO_HEADLESS", headless.c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SplitAnswer(Fetch(onScreen.port(), Get("/draw"))).body, "drawn");
  // Half the script limit of 60 seconds, so an answer within it cannot owe anything to the time
  // limit's kill.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(ChildrenOf(onScreen.pid()).empty());
}

TEST_F(DynamicTest, AMissingInterpreterIsLoggedAndGets500) {
  ProgramFolder withoutZov(site_->folder.path() + "/nozov");
  // Only the interpreter goes; the server still starts from this folder, and the failure comes
  // with the first request that needs a script.
  std::filesystem::remove(withoutZov.path() + "/zov");
  SelvokProcess lacking(site_->company, site_->certificates.selfSigned, site_->certificates.selfSignedKey, "", {},
                        withoutZov.Selvok());
  EXPECT_EQ(StatusLine(Fetch(lacking.port(), Get("/orders"))), "HTTP/1.1 500 Internal Server Error");
  EXPECT_TRUE(lacking.WaitForLog("Sendshared CreateProcess 2\r\n")) << lacking.Log();
}

}  // namespace
