// Serving files of the company's web folder. A file is opened beneath the folder the path's
// first segment names, so neither ".." nor a symbolic link can lead a URL outside it, and is
// read as it is sent, so a file that changes meanwhile cannot crash the server.
#include "Selvok/staticfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "Selvok/answers.h"
#include "Selvok/contenttypes.h"
#include "Selvok/request.h"
#include "platform/paths/beneath.h"

namespace {

constexpr size_t kReadSize = 64 * 1024;

// An open file closed at the end of the scope.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens path (below the working folder) beneath the folder its first segment names; the
// file with its status, or -1 when it is missing, leads out, or is no regular file with content.
int OpenRegularFile(const std::string& workingFolder, const std::string& path, struct stat* status) {
  const size_t slash = path.find('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return -1;
  const std::string folder = workingFolder + "/" + path.substr(0, slash);
  // Non-blocking, so that a FIFO planted in the folder cannot hold the thread in open().
  const int fd = platform::OpenBeneath(folder, path.substr(slash + 1), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode) || status->st_size <= 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string OkHeader(const struct stat& status, std::string_view contentType) {
  char header[512];
  std::snprintf(header, sizeof header,
                "HTTP/1.1 200 OK\r\nDate: %s\r\nServer: Quillan Computer Selvok\r\nLast-modified: %s\r\n"
                "Content-Length: %" PRId64 "\r\nContent-Type: %.*s\r\nConnection: close\r\n\r\n",
                HttpDate(std::time(nullptr)).c_str(), HttpDate(status.st_mtim.tv_sec).c_str(),
                static_cast<int64_t>(status.st_size), static_cast<int>(contentType.size()), contentType.data());
  return header;
}

// The header, then the file in reads of kReadSize; the first read goes out with the header.
void SendFile(TlsConnection& tls, int fd, const std::string& header, int64_t size) {
  std::vector<char> buffer(header.size() + kReadSize);
  std::copy(header.begin(), header.end(), buffer.begin());
  size_t filled = header.size();
  int64_t left = size;
  while (left > 0) {
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kReadSize)));
    const ssize_t got = read(fd, buffer.data() + filled, wanted);
    if (got <= 0) return;
    left -= got;
    if (!tls.Write(buffer.data(), filled + static_cast<size_t>(got))) return;
    filled = 0;
  }
}

}  // namespace

std::string StaticPath(std::string_view url, std::string_view companyId) {
  const std::string_view rest = url.substr(url.empty() ? 0 : 1);
  const std::string_view alias = companyId.substr(0, 4);
  if (rest.size() > alias.size() && rest.starts_with(alias) && rest[alias.size()] == '/') return std::string(rest);
  return std::string(companyId) + "/" + std::string(rest);
}

std::string HttpDate(std::time_t time) {
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d GMT", kWeekdays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

void ServeStaticFile(TlsConnection& tls, const std::string& workingFolder, const std::string& companyId,
                     const std::string& url, const std::string& extension) {
  if (HasParentSegment(url)) {
    SendStatus(tls, 404);
    return;
  }
  const std::string path = StaticPath(url, companyId);
  if (path.size() > kMostStaticPath) {
    SendStatus(tls, 414);
    return;
  }
  struct stat status {};
  const OpenFile file(OpenRegularFile(workingFolder, path, &status));
  if (file.fd() < 0) {
    SendStatus(tls, 404);
    return;
  }
  SendFile(tls, file.fd(), OkHeader(status, ContentTypeOf(extension)), status.st_size);
}
