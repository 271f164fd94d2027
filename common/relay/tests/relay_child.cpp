// The child side of a relay for the tests: publishes pieces into the named block.
//   relay_child NAME pieces L1 L2 ...   pieces of those lengths, byte i of piece k being
//                                        PieceByte(k, i); exit 0 when all were taken, 10 + k
//                                        when the parent stopped at piece k, 4 when one is too
//                                        long for the block
//   relay_child NAME word N              writes N into the handshake word as a child that does
//                                        not keep the rules would, then waits for it to change
//                                        and exits 0
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/relay/relayblock.h"
#include "common/relay/tests/piece_bytes.h"
#include "platform/threads/waitable.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::unique_ptr<platform::SharedMemory> block = platform::SharedMemory::Open(argv[1]);
  if (!block) return 2;
  const std::string mode = argv[2];
  if (mode == "word" && argc == 4) {
    const auto length = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::memcpy(block->data(), &length, sizeof length);
    while (std::memcmp(block->data(), &length, sizeof length) == 0) platform::Sleep(kRelayPollMs);
    return 0;
  }
  if (mode != "pieces") return 2;
  for (int k = 0; k + 3 < argc; ++k) {
    const std::vector<uint8_t> piece = PieceBytes(k, static_cast<uint32_t>(std::strtoul(argv[k + 3], nullptr, 10)));
    switch (PublishRelayPiece(*block, piece.data(), static_cast<uint32_t>(piece.size()))) {
      case RelayPublish::kTaken: break;
      case RelayPublish::kStop: return 10 + k;
      case RelayPublish::kTooLong: return 4;
    }
  }
  return 0;
}
