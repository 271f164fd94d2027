// File chunks and file information from the files folder. The download prefix that
// scripts send ("\InetPub\ftproot\") names the folder "ftproot" beneath it.
#include "actionserver/filerequests.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/paths/beneath.h"

using namespace platform::bytes;

namespace {

constexpr uint32_t kNameOffset = 14;
// Together with the name's offset this admits requests of 15 to 142 bytes.
constexpr uint32_t kNameLimit = 128;
constexpr char kDownloadPrefix[] = "\\InetPub\\ftproot\\";
constexpr uint32_t kDownloadPrefixLength = sizeof kDownloadPrefix - 1;
// Seconds from 1 January 1601 (the file-time epoch) to 1 January 1970.
constexpr uint64_t kFileTimeEpochSeconds = 11644473600ull;

// The length must already be known to exceed kNameOffset, or the unsigned subtraction would wrap.
// A name that runs to the end of the request needs no zero byte.
std::string RequestedName(const uint8_t* request, uint32_t length) {
  const char* name = reinterpret_cast<const char*>(request + kNameOffset);
  return std::string(name, strnlen(name, length - kNameOffset));
}

// The name beneath the files folder: the download prefix (with either separator, in any
// case) becomes "ftproot/".
std::string ServedName(std::string name) {
  // A name that is the bare prefix is left as it is. "/inetpub/FTPROOT/a.txt" becomes
  // "ftproot/a.txt"; separators after the prefix are not changed.
  if (name.size() > kDownloadPrefixLength) {
    std::string head = name.substr(0, kDownloadPrefixLength);
    for (char& c : head)
      if (c == '/') c = '\\';
    if (strcasecmp(head.c_str(), kDownloadPrefix) == 0) return "ftproot/" + name.substr(kDownloadPrefixLength);
  }
  return name;
}

}  // namespace

Answer AnswerFileRequest(const Company& company, const uint8_t* request, uint32_t length) {
  if (length <= kNameOffset || length > kNameOffset + kNameLimit)
    return EmptyAnswer("refused: " + std::to_string(length) + " bytes");
  // Read as signed, so an offset word of 0xffffffff becomes -1 and is refused below.
  const int32_t offset = static_cast<int32_t>(GetU32(request + 6));
  const int32_t mode = static_cast<int32_t>(GetU32(request + 10));
  const std::string name = RequestedName(request, length);
  const std::string what = "\"" + name + "\" offset " + std::to_string(offset) + " mode " + std::to_string(mode);
  if (mode < 0 || mode > 2 || offset < 0) return EmptyAnswer(what + ": refused: bad offset or mode");
  // Without O_NONBLOCK, opening a named pipe could hold this connection until a writer came. The
  // file type check below then turns such a pipe away.
  const int fd = platform::OpenBeneath(company.filesFolder, ServedName(name), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    const bool refusedForm = platform::GetLastError() == platform::kErrorInvalidName ||
                             platform::GetLastError() == platform::kErrorAccessDenied;
    return EmptyAnswer(what + (refusedForm ? ": refused: outside the files folder" : ": no such file"));
  }
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return EmptyAnswer(what + ": not a file");
  }
  Answer answer;
  if (mode == 2) {
    // File information: the last write as a file time at 4-11, the size at 12-15.
    answer.reply.assign(16, 0);
    // File times count units of 100 nanoseconds. One and a half seconds into 1970 gives
    // 11644473601 * 10000000 + 5000000 = 116444736015000000.
    const uint64_t fileTime = (static_cast<uint64_t>(info.st_mtim.tv_sec) + kFileTimeEpochSeconds) * 10000000ull +
                              static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
    PutU32(answer.reply.data() + 4, static_cast<uint32_t>(fileTime));
    PutU32(answer.reply.data() + 8, static_cast<uint32_t>(fileTime >> 32));
    PutU32(answer.reply.data() + 12, static_cast<uint32_t>(info.st_size));
    answer.log = what + ": " + std::to_string(info.st_size) + " bytes";
  } else {
    // Modes 0 and 1 are served alike: the request's offset alone picks the chunk, and no position
    // is kept between requests. A 40000-byte file yields 32764 bytes at offset 0, 7236 at 32764
    // and none at 40000, where the reply is just its length word.
    answer.reply.assign(kFileChunkReply, 0);
    const ssize_t got = pread(fd, answer.reply.data() + 4, kFileChunkReply - 4, offset);
    answer.reply.resize(4 + static_cast<size_t>(got > 0 ? got : 0));
    answer.log = what + ": " + std::to_string(answer.reply.size() - 4) + " bytes";
  }
  close(fd);
  // Set last, once the reply has its final size; the word counts its own four bytes.
  PutU32(answer.reply.data(), static_cast<uint32_t>(answer.reply.size()));
  return answer;
}
