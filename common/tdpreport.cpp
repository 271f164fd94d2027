// The report programs' own Tdp services.
#include "common/tdpreport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/memory.h"
#include "common/tdp.h"
#include "common/tdpsockets.h"
#include "platform/base/bytes.h"
#include "platform/files/fileinfo.h"
#include "platform/paths/beneath.h"
#include "platform/sockets/socket.h"

namespace {

// With the 4-byte length word in front, a full chunk makes a reply of 32768 bytes, which
// TdpServerSend passes on as a single fragment.
constexpr int32_t kChunkData = 32764;
constexpr int32_t kTextRequestSize = 134;

// The file a viewer is reading chunk by chunk.
struct ServedFile {
  std::string name;
  int handle = -1;
  void Close() {
    if (handle >= 0) close(handle);
    handle = -1;
    name.clear();
  }
};

// One open file serves all viewers, so two of them reading different files in turns make it reopen
// at each switch; the replies stay right because a chunk request brings its own offset.
ServedFile served;

const char* TextRequest(const char* code, const char* text) {
  // One byte more than the request, so the reply's text always ends.
  static uint8_t area[kTextRequestSize + 1];
  std::memset(area, 0, sizeof area);
  platform::bytes::PutU32(area, kTextRequestSize);
  std::memcpy(area + 4, code, 2);
  // The limit is 134 - 7 = 127 bytes, so a longer text is cut and byte 133 stays zero to end it.
  if (text != nullptr) std::memcpy(area + 6, text, strnlen(text, kTextRequestSize - 7));
  int32_t received = 0;
  TdpTransact(TdpClientSocket(), area, kTextRequestSize, area, kTextRequestSize, &received);
  // The text ends with the reply, not with what the request left behind it.
  area[received] = 0;
  // The length has to be tested too: after a reply of 5 bytes, byte 6 may still hold the request's
  // text.
  if (received <= 6 || area[6] == 0) return nullptr;
  return reinterpret_cast<const char*>(area + 6);
}

}  // namespace

ProCon* TdpServerQueue() { return ClientDataQueue; }

int32_t TdpReadServerMessage(int32_t* socket, int32_t* length, uint8_t* buffer, int32_t capacity) {
  uint8_t* message = TdpReadMessage(socket, length);
  if (message == nullptr) return 0;
  int32_t size = *length;
  if (size > capacity) {
    Deallocate(message);
    TdpRefuseSocket(*socket);
    *length = 0;
    return 0;
  }
  std::memcpy(buffer, message, static_cast<size_t>(size));
  Deallocate(message);
  return 1;
}

void TdpCloseAll() {
  for (int32_t socket : {TdpListeningSocket(), TdpClientSocket()}) {
    if (socket == 0) continue;
    platform::ShutdownSocket(socket, platform::ShutdownHow::kBoth);
    TdpCloseSocket(socket);
  }
}

int32_t TdpServeFileChunk(int32_t socket, const char* name, int32_t offset, int32_t mode) {
  // Mode 2 opens the file for itself and leaves the chunk reader's handle alone. For a missing
  // file the 16 bytes still go out, with time and size zero.
  if (mode == 2) {
    uint8_t reply[16] = {};
    platform::bytes::PutU32(reply, sizeof reply);
    int handle = platform::OpenBeneath(".", name, O_RDONLY);
    struct stat status {};
    bool found = handle >= 0 && fstat(handle, &status) == 0;
    if (handle >= 0) close(handle);
    if (found) {
      platform::bytes::PutU64(reply + 4, platform::FileTimeFromTimespec(status.st_mtim));
      platform::bytes::PutU32(reply + 12, static_cast<uint32_t>(status.st_size));
    }
    TdpServerSend(socket, reply, sizeof reply);
    return found ? static_cast<int32_t>(sizeof reply) : -1;
  }
  // Mode 0 starts over with a fresh open, so a file replaced under the same name is seen; another
  // mode goes on with the open handle if the name matches.
  if (mode == 0 || served.name != name) served.Close();
  if (served.handle < 0) {
    // The name comes from the network: only files beneath the report's folder are served.
    served.handle = platform::OpenBeneath(".", name, O_RDONLY);
    if (served.handle < 0) {
      uint8_t empty[4];
      platform::bytes::PutU32(empty, sizeof empty);
      TdpServerSend(socket, empty, sizeof empty);
      return -1;
    }
    served.name = name;
  }
  static uint8_t reply[4 + kChunkData];
  ssize_t got = pread(served.handle, reply + 4, kChunkData, offset < 0 ? 0 : offset);
  if (got < 0) got = 0;
  platform::bytes::PutU32(reply, static_cast<uint32_t>(4 + got));
  TdpServerSend(socket, reply, static_cast<int32_t>(4 + got));
  // A viewer reading a file of 40000 bytes gets 32764 bytes at offset 0, 7236 at 32764 and none at
  // 40000; that empty chunk, a lone length word of 4, closes the file.
  if (got == 0) served.Close();
  return static_cast<int32_t>(got);
}

const char* TdpRequest07(const char* text) { return TextRequest("07", text); }

const char* TdpRequest08() { return TextRequest("08", nullptr); }
