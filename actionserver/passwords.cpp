// Salted password hashes kept by the server, checked in constant time.
#include "actionserver/passwords.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Keeps one salted hash per user in a text file and checks passwords against it. SetPassword reads
// all entries, replaces the user's own and swaps in a new file; CheckPassword reads the file
// afresh on each call and derives the hash again from the stored salt and count. A new iteration
// count here therefore affects only passwords set later.
constexpr int kIterations = 100000;
constexpr size_t kSaltBytes = 16;
// CheckPassword refuses a stored hash of any other length, so changing this makes existing entries
// fail. The salt's length is taken from the entry instead.
constexpr size_t kHashBytes = 32;

std::string ToHex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

bool FromHex(const std::string& text, std::vector<unsigned char>& bytes) {
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

std::vector<unsigned char> Derive(const std::string& password, const std::vector<unsigned char>& salt,
                                  int iterations) {
  std::vector<unsigned char> hash(kHashBytes);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                    iterations, EVP_sha256(), static_cast<int>(hash.size()), hash.data());
  return hash;
}

struct Entry {
  std::string user;
  int iterations = 0;
  std::string salt;
  std::string hash;
};

std::vector<Entry> ReadEntries(const std::string& usersFile) {
  std::vector<Entry> entries;
  std::ifstream in(usersFile);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry entry;
    // Only a line with all four fields, the second a number, becomes an entry. A file that does
    // not exist gives none, so the first SetPassword can create it.
    if (fields >> entry.user >> entry.iterations >> entry.salt >> entry.hash) entries.push_back(entry);
  }
  return entries;
}

}  // namespace

std::string TrimmedPassword(std::string_view text) {
  // The length 4 is given because the set ends in a zero byte, which would otherwise end the
  // string early.
  const size_t end = text.find_last_not_of(std::string_view(" \r\n\0", 4));
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

void SplitSignOn(std::string_view text, std::string* user, std::string* password) {
  // The min calls turn "not found" into the text's end, as substr throws beyond it. In "  ANN  pw
  // " start is 2 and end is 5; the password begins at 6 and becomes " pw", its leading blank kept.
  // "ANN" alone gives an empty password.
  const size_t start = std::min(text.find_first_not_of(' '), text.size());
  const size_t end = std::min(text.find(' ', start), text.size());
  *user = std::string(text.substr(start, end - start));
  *password = TrimmedPassword(text.substr(std::min(end + 1, text.size())));
}

bool CheckPassword(const std::string& usersFile, const std::string& user, const std::string& password) {
  for (const Entry& entry : ReadEntries(usersFile)) {
    if (entry.user != user) continue;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> stored;
    // The length check also guards the comparison below, which reads kHashBytes from both buffers.
    if (entry.iterations < 1 || !FromHex(entry.salt, salt) || !FromHex(entry.hash, stored) ||
        stored.size() != kHashBytes)
      return false;
    std::vector<unsigned char> derived = Derive(password, salt, entry.iterations);
    return CRYPTO_memcmp(derived.data(), stored.data(), kHashBytes) == 0;
  }
  return false;
}

std::string SetPassword(const std::string& usersFile, const std::string& user, const std::string& password) {
  // Blanks separate the fields of a line, so a name containing one would be read back as two
  // fields.
  if (user.empty() || user.find_first_of(" \t\r\n") != std::string::npos) return "a user name is one word";
  std::vector<unsigned char> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return "no random bytes for the salt";
  std::vector<Entry> entries = ReadEntries(usersFile);
  std::erase_if(entries, [&](const Entry& e) { return e.user == user; });
  entries.push_back({user, kIterations, ToHex(salt), ToHex(Derive(password, salt, kIterations))});
  std::string text;
  for (const Entry& e : entries)
    text += e.user + " " + std::to_string(e.iterations) + " " + e.salt + " " + e.hash + "\n";
  // The new file lies beside the old one, so rename can replace it in one step and a reader sees
  // either the old entries or the new.
  const std::string temporary = usersFile + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot create " + temporary + ": " + std::strerror(errno);
  // A short write counts as failure, and the data is flushed before the rename makes it current.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(temporary.c_str(), usersFile.c_str()) != 0) {
    unlink(temporary.c_str());
    return "cannot write " + usersFile;
  }
  return "";
}
