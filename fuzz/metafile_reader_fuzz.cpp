// Feeds arbitrary bytes to the metafile reader, and what it accepts to the player and the
// quarter turn: nothing may read outside the bytes, however a record states its sizes,
// offsets and counts. Seeds: fuzz/metafile_corpus.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  std::optional<platform::MetafileHeader> header = platform::ReadMetafileHeader(bytes);
  if (!header) return 0;
  platform::Bitmap canvas(64, 64, 0xFFFFFF);
  platform::DeviceContext dc(canvas);
  platform::PlayMetafile(dc, bytes, {0, 0, 64, 64});
  std::vector<uint8_t> turned = platform::RotateMetafileQuarterTurn(bytes);
  if (!platform::ReadMetafileHeader(turned)) __builtin_trap();  // a turn always makes a whole metafile
  return 0;
}
