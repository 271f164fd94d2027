// Known hosts in the OpenSSH format: read line by line, so a line the library cannot read (a
// key type it does not know) costs only that line; a new host is appended as one line, so
// nothing else in the file is rewritten.
#include "zov/builtins/ssh_known_hosts.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr int32_t kStandardPort = 22;

std::string KnownHostsFile() {
  if (const char* named = std::getenv("ZOV_KNOWN_HOSTS"); named != nullptr && *named != '\0') return named;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "";
  }
  return std::string(home) + "/.ssh/known_hosts";
}

bool AcceptNewHosts() {
  const char* setting = std::getenv("ZOV_ACCEPT_NEW_HOSTS");
  return setting != nullptr && std::string(setting) == "1";
}

// The known-hosts key type of a host key's type; 0 (any) for a type the file has no name for.
int KeyTypeBits(int hostKeyType) {
  switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA: return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS: return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519: return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default: return 0;
  }
}

void ReadKnownHosts(const SshLibrary* ssh, LIBSSH2_KNOWNHOSTS* hosts, const std::string& file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    ssh->libssh2_knownhost_readline(hosts, line.data(), line.size(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);
  }
}

// Appends the host's line to the file, making the file (and its folder) readable by the user
// alone when they are new.
bool RecordHost(const SshLibrary* ssh, LIBSSH2_KNOWNHOSTS* hosts, const std::string& host, int32_t port,
                const char* key, size_t keyLength, int typeMask, const std::string& file) {
  const std::string name = port == kStandardPort ? host : "[" + host + "]:" + std::to_string(port);
  libssh2_knownhost* added = nullptr;
  if (ssh->libssh2_knownhost_addc(hosts, name.c_str(), nullptr, key, keyLength, nullptr, 0, typeMask, &added) != 0)
    return false;
  char line[8192];
  size_t length = 0;
  if (ssh->libssh2_knownhost_writeline(hosts, added, line, sizeof line, &length, LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
    return false;
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos && slash > 0) mkdir(file.substr(0, slash).c_str(), 0700);
  const int out = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) return false;
  const bool written = write(out, line, length) == static_cast<ssize_t>(length);
  return close(out) == 0 && written;
}

}  // namespace

HostKeyCheck CheckHostKey(const SshLibrary* ssh, LIBSSH2_SESSION* session, const std::string& host, int32_t port) {
  LIBSSH2_KNOWNHOSTS* hosts = ssh->libssh2_knownhost_init(session);
  if (hosts == nullptr) return HostKeyCheck::kNoCollection;
  size_t keyLength = 0;
  int keyType = 0;
  const char* key = ssh->libssh2_session_hostkey(session, &keyLength, &keyType);
  if (key == nullptr) {
    ssh->libssh2_knownhost_free(hosts);
    return HostKeyCheck::kNoHostKey;
  }
  const std::string file = KnownHostsFile();
  ReadKnownHosts(ssh, hosts, file);
  const int typeMask = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | KeyTypeBits(keyType);
  libssh2_knownhost* found = nullptr;
  const int check = ssh->libssh2_knownhost_checkp(hosts, host.c_str(), port, key, keyLength, typeMask, &found);
  const bool trusted = check == LIBSSH2_KNOWNHOST_CHECK_MATCH ||
                       (check == LIBSSH2_KNOWNHOST_CHECK_NOTFOUND && AcceptNewHosts() &&
                        RecordHost(ssh, hosts, host, port, key, keyLength, typeMask, file));
  ssh->libssh2_knownhost_free(hosts);
  return trusted ? HostKeyCheck::kTrusted : HostKeyCheck::kRefused;
}
