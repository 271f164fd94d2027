// Lists the user accounts of a directory through the system's LDAP client. A password is
// only ever sent inside a StartTLS session whose server certificate was verified (against
// SSL_CERT_FILE or SSL_CERT_DIR when set, else the system's roots), as a simple bind; without
// a password the bind is SASL GSSAPI with the user's Kerberos ticket, which sends none.
// Failures come back to the script as texts carrying the client's codes in the numbering
// scripts were written against (a server that does not answer is 0x51).
#include "zov/builtins/directory_search.h"

#include <arpa/inet.h>
#include <sasl/sasl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/processes/environment.h"
#include "zov/builtins/ldap_library.h"
#include "zov/core/arguments.h"

namespace {

constexpr size_t kTextLimit = 1023;  // each of the four texts is cut to this length
constexpr size_t kLineLimit = 1022;  // a result line, its ending included
constexpr int kLdapPort = 389;
// A host that does not answer fails after this long instead of the system's minutes.
constexpr int kConnectTimeoutSeconds = 30;
constexpr unsigned long kLocalError = 0x52;
constexpr char kFilter[] = "(&(objectCategory=person)(objectClass=user))";
const char* const kAttributes[] = {"sAMAccountName", "cn", "company", "department", "telephoneNumber", "memberOf",
                                   nullptr};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[128];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// The client's codes as scripts know them: the server's result codes are the protocol's own
// and agree; the client's own failures (negative here) are numbered from 0x51 there.
unsigned long WindowsCode(int code) {
  if (code >= LDAP_REFERRAL_LIMIT_EXCEEDED && code <= LDAP_SERVER_DOWN) return static_cast<unsigned long>(0x50 - code);
  if (code < 0) return kLocalError;
  return static_cast<unsigned long>(code);
}

// A script text (cp1252) cut to its limit, as the client wants it (UTF-8).
std::string ClientText(std::string_view text) {
  return platform::Cp1252ToUtf8(text.substr(0, std::min(text.find('\0'), kTextLimit)));
}

// The address of the directory on the domain's host: every character that could end the
// host or start another part of the address is escaped, and an IPv6 address is bracketed.
std::string ServerAddress(const std::string& host) {
  in6_addr ip6;
  if (inet_pton(AF_INET6, host.c_str(), &ip6) == 1) return "ldap://[" + host + "]:" + std::to_string(kLdapPort);
  std::string address = "ldap://";
  for (unsigned char c : host) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    address += plain ? std::string(1, static_cast<char>(c)) : Format("%%%02X", c);
  }
  return address + ":" + std::to_string(kLdapPort);
}

// The name a password binds as: the user at the domain, unless the user already names its
// domain ("user@domain", "DOMAIN\user") or is a distinguished name itself.
std::string BindName(const std::string& user, const std::string& domain) {
  if (domain.empty() || user.find_first_of("@\\=") != std::string::npos) return user;
  return user + "@" + domain;
}

// The result's lines, collected piece by piece; a piece that would not leave room for the
// line's ending is dropped, so every line ends and none passes the limit.
class Lines {
 public:
  // A piece as the client gives it (UTF-8).
  void Add(std::string_view piece) {
    std::string text = platform::Utf8ToCp1252(piece);
    if (line_.size() + text.size() + 2 <= kLineLimit) line_ += text;
  }
  void End() {
    lines_.push_back(line_ + "\r\n");
    line_.clear();
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string line_;
  std::vector<std::string> lines_;
};

// Answers SASL's questions with their defaults: GSSAPI takes everything from the ticket.
int DefaultAnswers(LDAP*, unsigned, void*, void* questions) {
  for (auto* q = static_cast<sasl_interact_t*>(questions); q->id != SASL_CB_LIST_END; q++) {
    q->result = q->defresult ? q->defresult : "";
    q->len = static_cast<unsigned>(std::char_traits<char>::length(static_cast<const char*>(q->result)));
  }
  return LDAP_SUCCESS;
}

// One connection to the directory, closed on every path.
class Directory {
 public:
  explicit Directory(const LdapLibrary& l) : l_(l) {}
  ~Directory() {
    if (result_) l_.freeMessage(result_);
    if (ld_) l_.unbind(ld_, nullptr, nullptr);
  }

  // Each step answers the error text of its failure, or nullopt.
  std::optional<std::string> Open(const std::string& domain) {
    std::string address = ServerAddress(domain);
    if (int code = l_.initialize(&ld_, domain.empty() ? nullptr : address.c_str()))
      return Format("ldap_init failed with 0x%x.\r\n", static_cast<unsigned>(WindowsCode(code)));
    int version = LDAP_VERSION3, noLimit = LDAP_NO_LIMIT;
    timeval timeout{kConnectTimeoutSeconds, 0};
    for (auto [option, value] : {std::pair<int, const void*>{LDAP_OPT_PROTOCOL_VERSION, &version},
                                 {LDAP_OPT_SIZELIMIT, &noLimit}, {LDAP_OPT_NETWORK_TIMEOUT, &timeout}}) {
      if (int code = l_.setOption(ld_, option, value)) return Format("SetOption Error:%0lX\r\n", WindowsCode(code));
    }
    if (int code = l_.connect(ld_)) return Format("ldap_connect failed with 0x%lx.\r\n", WindowsCode(code));
    return std::nullopt;
  }

  std::optional<std::string> Bind(const std::string& name, const std::string& password) {
    int code = password.empty() ? BindWithTicket() : BindWithPassword(name, password);
    if (code != LDAP_SUCCESS) return Format("ldap_bind_s failed with 0x%lx.\r\n", WindowsCode(code));
    return std::nullopt;
  }

  std::optional<std::string> Search(const std::string& base, Lines* lines) {
    int code = l_.search(ld_, base.empty() ? nullptr : base.c_str(), LDAP_SCOPE_SUBTREE, kFilter,
                         const_cast<char**>(kAttributes), 0, nullptr, nullptr, nullptr, LDAP_NO_LIMIT, &result_);
    if (code != LDAP_SUCCESS) return Format("ldap_search_s failed with 0x%0lx \r\n", WindowsCode(code));
    int count = l_.countEntries(ld_, result_);
    if (count < 0) return Format("ldap_count_entries failed with 0x%0lx \r\n", LastError());
    LDAPMessage* entry = nullptr;
    for (int i = 0; i < count; i++) {
      const char* step = i == 0 ? "ldap_first_entry" : "ldap_next_entry";
      entry = i == 0 ? l_.firstEntry(ld_, result_) : l_.nextEntry(ld_, entry);
      if (!entry) return Format("%s failed with 0x%0lx \r\n", step, LastError());
      lines->Add(Format("ENTRY %i", i));
      lines->End();
      WriteAttributes(entry, lines);
    }
    return std::nullopt;
  }

 private:
  unsigned long LastError() {
    int code = LDAP_OTHER;
    l_.getOption(ld_, LDAP_OPT_RESULT_CODE, &code);
    return WindowsCode(code);
  }

  // The password goes only into a session whose server proved its name with a certificate
  // the trusted roots vouch for; whatever the user's client settings say.
  int BindWithPassword(const std::string& name, const std::string& password) {
    int demand = LDAP_OPT_X_TLS_DEMAND, newContext = 0;
    int code = l_.setOption(ld_, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    if (std::optional<std::string> file = platform::GetEnvironmentVariable("SSL_CERT_FILE"); file && !code)
      code = l_.setOption(ld_, LDAP_OPT_X_TLS_CACERTFILE, file->c_str());
    if (std::optional<std::string> folder = platform::GetEnvironmentVariable("SSL_CERT_DIR"); folder && !code)
      code = l_.setOption(ld_, LDAP_OPT_X_TLS_CACERTDIR, folder->c_str());
    if (!code) code = l_.setOption(ld_, LDAP_OPT_X_TLS_NEWCTX, &newContext);
    if (!code) code = l_.startTls(ld_, nullptr, nullptr);
    if (code) return code;
    berval credentials{password.size(), const_cast<char*>(password.data())};
    return l_.saslBind(ld_, name.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
  }

  int BindWithTicket() {
    return l_.interactiveBind(ld_, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET, DefaultAnswers, nullptr);
  }

  void WriteAttributes(LDAPMessage* entry, Lines* lines) {
    BerElement* cursor = nullptr;
    for (char* name = l_.firstAttribute(ld_, entry, &cursor); name; name = l_.nextAttribute(ld_, entry, cursor)) {
      lines->Add(name);
      berval** values = l_.values(ld_, entry, name);
      if (!values) {
        lines->Add(": [NO ATTRIBUTE VALUE RETURNED]");
      } else if (!values[0]) {
        lines->Add(": [BAD VALUE LIST]");
      } else {
        for (int v = 0; values[v]; v++) {
          std::string_view value(values[v]->bv_val, values[v]->bv_len);
          lines->Add(std::string(v == 0 ? ": " : ", ").append(value.substr(0, value.find('\0'))));
        }
      }
      lines->End();
      if (values) l_.freeValues(values);
      l_.memFree(name);
    }
    if (cursor) l_.berFree(cursor, 0);
  }

  const LdapLibrary& l_;
  LDAP* ld_ = nullptr;
  LDAPMessage* result_ = nullptr;
};

// The lines of every user entry, or the error text of the first step that failed.
std::variant<std::vector<std::string>, std::string> ListUsers(const std::string& domain, const std::string& base,
                                                              const std::string& user, const std::string& password) {
  const LdapLibrary* library = LoadLdapLibrary();
  if (!library) return Format("ldap_init failed with 0x%x.\r\n", static_cast<unsigned>(kLocalError));
  Directory directory(*library);
  Lines lines;
  std::optional<std::string> failure = directory.Open(domain);
  if (!failure) failure = directory.Bind(BindName(user, domain), password);
  if (!failure) failure = directory.Search(base, &lines);
  if (failure) return *failure;
  return lines.lines();
}

}  // namespace

RV LdapNode(Operand* operand, Operand*) {
  auto [arguments, domain, base, user, password] =
      Arguments<STRING_RV, STRING_RV, STRING_RV, STRING_RV>(operand, "ldap");
  auto answer = ListUsers(ClientText(domain), ClientText(base), ClientText(user), ClientText(password));
  if (const std::string* failure = std::get_if<std::string>(&answer))
    return MakeStringN(failure->data(), static_cast<int32_t>(failure->size()));
  RV result = Protect(MakeTuple());
  for (const std::string& line : std::get<std::vector<std::string>>(answer))
    AppendValue(result, MakeStringN(line.data(), static_cast<int32_t>(line.size())));
  return Unprotect1(result);
}
