// The directory builtin in scripts run by the zov program against Debian's slapd, started
// for each test on port 389 of a private network namespace with a throw-away configuration:
// a small schema of the attributes the search names, a few accounts, and StartTLS with a
// certificate from a test CA made for the run.
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "zov/main/tests/run_zov.h"

namespace {

constexpr int kSetupFailed = 77;
constexpr char kEnd[] = "<<end>>\n";

constexpr char kSchema[] = R"(
attributetype ( 1.3.6.1.4.1.32473.1.1 NAME 'sAMAccountName' EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
attributetype ( 1.3.6.1.4.1.32473.1.2 NAME 'company' EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
attributetype ( 1.3.6.1.4.1.32473.1.3 NAME 'department' EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
attributetype ( 1.3.6.1.4.1.32473.1.4 NAME 'memberOf' EQUALITY distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 )
attributetype ( 1.3.6.1.4.1.32473.1.5 NAME 'objectCategory' EQUALITY caseIgnoreMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
objectclass ( 1.3.6.1.4.1.32473.2.1 NAME 'user' SUP top STRUCTURAL MUST cn
  MAY ( sAMAccountName $ company $ department $ memberOf $ objectCategory $ telephoneNumber $ userPassword ) )
)";

// jdoe is in three groups; "J\xc3\xbcrgen" has groups so long that the third does not fit on
// its line, and a department longer than a line; the group entry is no person.
std::string Accounts() {
  const std::string longGroup = "cn=" + std::string(400, 'g');
  return "dn: dc=test\nobjectClass: dcObject\nobjectClass: organization\no: test\ndc: test\n\n"
         "dn: cn=jdoe,dc=test\nobjectClass: user\ncn: jdoe\nsAMAccountName: jdoe\ncompany: Tarvo\n"
         "telephoneNumber: 555 0100\nmemberOf: cn=a,dc=test\nmemberOf: cn=b,dc=test\nmemberOf: cn=c,dc=test\n"
         "objectCategory: person\nuserPassword: pw\n\n"
         "dn: cn=jurgen,dc=test\nobjectClass: user\ncn: jurgen\nsAMAccountName:: SsO8cmdlbg==\n"
         "department: " + std::string(1100, 'd') + "\nmemberOf: " + longGroup + "1\nmemberOf: " + longGroup +
         "2\nmemberOf: " + longGroup + "3\nobjectCategory: person\n\n"
         "dn: cn=staff,dc=test\nobjectClass: user\ncn: staff\nobjectCategory: group\n";
}

std::string Configuration(const std::string& folder, bool tls) {
  std::string text = "include /etc/ldap/schema/core.schema\ninclude " + folder + "/schema\n"
                     "modulepath /usr/lib/ldap\nmoduleload back_mdb\n";
  if (tls)
    text += "TLSCACertificateFile " + folder + "/ca.pem\nTLSCertificateFile " + folder +
            "/server.pem\nTLSCertificateKeyFile " + folder + "/server.key\n";
  return text + "database mdb\nsuffix \"dc=test\"\nrootdn \"cn=admin,dc=test\"\ndirectory " + folder +
         "/db\naccess to attrs=userPassword by anonymous auth\naccess to * by users read\n";
}

// The names a certificate for localhost must carry: the client checks a connection to
// "localhost" against the machine's own name, short and fully qualified.
std::string LocalhostNames() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::string names = "DNS:localhost,DNS:" + std::string(host);
  addrinfo hints{}, *found = nullptr;
  hints.ai_flags = AI_CANONNAME;
  if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
    if (found->ai_canonname) names += ",DNS:" + std::string(found->ai_canonname);
    freeaddrinfo(found);
  }
  return names;
}

// A test CA, a certificate for localhost that it signed, and another CA.
std::string MakeCertificates() {
  return "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=Test CA' -days 2 "
         "-keyout ca.key -out ca.pem && "
         "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost "
         "-keyout server.key -out server.csr && echo 'subjectAltName=" + LocalhostNames() + "' > san && "
         "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san "
         "-out server.pem && "
         "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=Other CA' -days 2 "
         "-keyout other.key -out other.pem";
}

// Runs scripts one after another in a private network namespace (and process namespace, so
// slapd ends with it); each run's output is followed by kEnd. Skips when the machine gives
// no such namespace or slapd cannot start there.
class Directory : public ::testing::Test {
 protected:
  enum Server { kNone, kPlain, kTls };

  std::vector<std::string> Run(Server server, const std::vector<std::string>& scripts,
                               const std::string& caFile = "ca.pem") {
    const std::string& folder = sandbox_.folder();
    std::string setup = "ip link set lo up";
    if (server != kNone) {
      sandbox_.WriteScript("schema", kSchema);
      sandbox_.WriteScript("accounts.ldif", Accounts());
      sandbox_.WriteScript("slapd.conf", Configuration(folder, server == kTls));
      setup += " && " + MakeCertificates() +
               " && mkdir db && slapadd -f slapd.conf -l accounts.ldif && "
               "{ /usr/sbin/slapd -f slapd.conf -h ldap://127.0.0.1:389/ -d stats 2>slapd.log & } && "
               "i=0 && until ldapwhoami -x -H ldap://127.0.0.1 >/dev/null 2>&1; do "
               "i=$((i+1)); [ $i -lt 100 ] || exit 1; sleep 0.1; done";
    }
    std::vector<std::string> arguments = {"-rn", "--pid", "--fork", "--kill-child", "--mount-proc", "sh", "-c",
                                          "cd \"$0\" && (" + setup + ") >setup.log 2>&1 || exit " +
                                              std::to_string(kSetupFailed) +
                                              "; z=$1; shift; for s; do \"$z\" \"$s\"; printf '" + kEnd + "'; done",
                                          folder, std::filesystem::absolute(BuiltProgram("zov")).string()};
    for (size_t i = 0; i < scripts.size(); i++)
      arguments.push_back(sandbox_.WriteScript("script" + std::to_string(i) + ".zov", scripts[i]));
    run_ = sandbox_.Run(arguments, {{"SSL_CERT_FILE", folder + "/" + caFile}}, "/usr/bin/unshare");
    std::vector<std::string> outputs;
    for (size_t start = 0, end; (end = run_.out.find(kEnd, start)) != std::string::npos; start = end + sizeof kEnd - 1)
      outputs.push_back(run_.out.substr(start, end - start));
    return outputs;
  }
  bool Unavailable() const {
    return run_.exitCode == kSetupFailed || run_.err.find("unshare") != std::string::npos;
  }
  std::string SlapdLog() const { return ReadFile(sandbox_.folder() + "/slapd.log"); }
  // Whether slapd was asked to bind as the test's user (its own start-up check binds anonymously).
  bool SawUserBind() const { return SlapdLog().find("BIND dn=\"cn=jdoe,dc=test\"") != std::string::npos; }
  std::string Diagnosis() const {
    return run_.out + run_.err + ReadFile(sandbox_.folder() + "/setup.log") + sandbox_.ErrorLog();
  }

  ZovSandbox sandbox_;
  ZovRun run_;
};

#define SKIP_WITHOUT_SERVER()                                                                               \
  if (Unavailable())                                                                                        \
  GTEST_SKIP() << "no private network namespace with slapd on this machine: " << Diagnosis()

TEST_F(Directory, ListsTheUserAccountsLineByLine) {
  std::vector<std::string> out = Run(kTls, {"ldap (\"localhost\", \"dc=test\", \"cn=jdoe,dc=test\", \"pw\")"});
  SKIP_WITHOUT_SERVER();
  ASSERT_EQ(out.size(), 1u) << Diagnosis();
  const std::string& lines = out[0];
  const std::string longGroup = "cn=" + std::string(400, 'g');
  for (const std::string& line : {
           std::string("ENTRY 0\r\n"),
           std::string("ENTRY 1\r\n"),
           std::string("sAMAccountName: jdoe\r\n"),
           std::string("memberOf: cn=a,dc=test, cn=b,dc=test, cn=c,dc=test\r\n"),
           std::string("telephoneNumber: 555 0100\r\n"),
           std::string("company: Tarvo\r\n"),
           std::string("sAMAccountName: J\xfcrgen\r\n"),  // UTF-8 from the server, cp1252 in the script
           // Pieces that would pass the line's limit are dropped; the line still ends.
           std::string("department\r\n"),
           "memberOf: " + longGroup + "1, " + longGroup + "2\r\n",
       })
    EXPECT_NE(lines.find(line), std::string::npos) << line << "\nin\n" << lines;
  EXPECT_EQ(lines.find("ENTRY 2"), std::string::npos) << "the group is no person:\n" << lines;
  EXPECT_EQ(lines.find("objectCategory"), std::string::npos) << "only the six attributes are asked for";
}

TEST_F(Directory, FailuresComeBackAsTexts) {
  struct Case {
    const char* script;
    const char* printed;
  };
  const Case cases[] = {
      {"ldap (\"localhost\", \"dc=test\", \"cn=jdoe,dc=test\", \"wrong\")", "ldap_bind_s failed with 0x31.\r\n"},
      // A bare user binds as user@domain, which this server refuses as a name.
      {"ldap (\"localhost\", \"dc=test\", \"jdoe\", \"pw\")", "ldap_bind_s failed with 0x22.\r\n"},
      {"ldap (\"localhost\", \"dc=nosuch\", \"cn=jdoe,dc=test\", \"pw\")", "ldap_search_s failed with 0x20 \r\n"},
      // The domain stays one host name: its blank cannot start a second address.
      {"ldap (\"nosuch ldap://127.0.0.1\", \"dc=test\", \"cn=jdoe,dc=test\", \"pw\")",
       "ldap_connect failed with 0x51.\r\n"},
  };
  std::vector<std::string> scripts;
  for (const Case& c : cases) scripts.push_back(c.script);
  std::vector<std::string> out = Run(kTls, scripts);
  SKIP_WITHOUT_SERVER();
  ASSERT_EQ(out.size(), std::size(cases)) << Diagnosis();
  for (size_t i = 0; i < out.size(); i++) EXPECT_EQ(out[i], std::string(cases[i].printed) + "\r\n") << cases[i].script;
  EXPECT_NE(SlapdLog().find("invalid dn (jdoe@localhost)"), std::string::npos) << SlapdLog();
}

// A password goes only into a session whose certificate the trusted roots vouch for.
TEST_F(Directory, APasswordIsNeverSentWithoutVerifiedTls) {
  std::vector<std::string> untrusted =
      Run(kTls, {"ldap (\"localhost\", \"dc=test\", \"cn=jdoe,dc=test\", \"pw\")"}, "other.pem");
  SKIP_WITHOUT_SERVER();
  ASSERT_EQ(untrusted.size(), 1u) << Diagnosis();
  EXPECT_EQ(untrusted[0], "ldap_bind_s failed with 0x5b.\r\n\r\n");
  EXPECT_FALSE(SawUserBind()) << SlapdLog();
}

TEST_F(Directory, AServerWithoutTlsNeverSeesTheBind) {
  std::vector<std::string> out = Run(kPlain, {"ldap (\"localhost\", \"dc=test\", \"cn=jdoe,dc=test\", \"pw\")",
                                              "ldap (\"localhost\", \"dc=test\", \"cn=jdoe,dc=test\", \"\")"});
  SKIP_WITHOUT_SERVER();
  ASSERT_EQ(out.size(), 2u) << Diagnosis();
  EXPECT_EQ(out[0], "ldap_bind_s failed with 0x2.\r\n\r\n");  // StartTLS refused as a protocol error
  // Without a password the bind asks for a Kerberos ticket, which this machine lacks.
  EXPECT_EQ(out[1].rfind("ldap_bind_s failed with 0x", 0), 0u) << out[1];
  EXPECT_FALSE(SawUserBind()) << SlapdLog();
}

TEST_F(Directory, NoServerOnThePort) {
  std::vector<std::string> out = Run(kNone, {"ldap (\"localhost\", \"dc=test\", \"cn=jdoe,dc=test\", \"pw\")"});
  SKIP_WITHOUT_SERVER();
  ASSERT_EQ(out.size(), 1u) << Diagnosis();
  EXPECT_EQ(out[0], "ldap_connect failed with 0x51.\r\n\r\n");
}

TEST(DirectoryOperands, WrongOperandsEndTheRun) {
  ExpectRunTimeError("ldap (\"a\", \"b\", \"c\")", "ldap requires a 4-tuple");
  ExpectRunTimeError("ldap (\"a\", \"b\", \"c\", 1)", "Invalid type for ldap, integer    as 4th operand");
}

}  // namespace
