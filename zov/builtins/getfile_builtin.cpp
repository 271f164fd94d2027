// getfile: a first chunk request asks whether the server has the file; when it answers with
// data, the file is fetched from offset 0 chunk by chunk until a reply carries no data, and
// each chunk's bytes after its length word go to the local file of the same name.
#include "zov/builtins/getfile_builtin.h"

#include <string>
#include <vector>

#include "common/bufstream.h"
#include "common/tdp.h"
#include "zov/builtins/builtin_arguments.h"

namespace {

// Continuation values of the chunk request.
constexpr int32_t kNextChunk = 1;
constexpr int32_t kFirstChunk = 0;
constexpr int32_t kProbe = 2;
constexpr int32_t kLengthWord = 4;

}  // namespace

RV GetFileNode(Operand* operand, Operand*) {
  std::string name = StringArgument(operand, "getfile requires string");
  std::string remote = "\\InetPub\\ftproot\\" + name;
  std::vector<uint8_t> reply(kTdpFileChunkReply);
  int32_t received = 0;
  TdpFileChunkRequest(remote.c_str(), reply.data(), &received, 0, kProbe);
  BufStream* local = BufCreate(name.c_str());
  if (!local) return UnitValue;
  if (local->failed) {
    BufClose(local);
    return UnitValue;
  }
  if (received > kLengthWord) {
    int32_t offset = 0;
    int32_t continuation = kFirstChunk;
    while (true) {
      TdpFileChunkRequest(remote.c_str(), reply.data(), &received, offset, continuation);
      if (received <= kLengthWord) break;
      for (int32_t i = kLengthWord; i < received; i++) BufPutc(local, reply[static_cast<size_t>(i)]);
      offset += received - kLengthWord;
      continuation = kNextChunk;
    }
  }
  BufClose(local);
  return UnitValue;
}
