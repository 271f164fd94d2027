// Feeds arbitrary bytes to the ETR reader as an image of exactly that many bytes. A bad image
// must come back as a failure text; an unknown type code ends the run on purpose, so the
// reader is only given images whose type codes it knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zov/builtins/etr.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"

namespace {

bool Started() {
  char folder[] = "/tmp/etrfuzzXXXXXX";
  if (!mkdtemp(folder)) abort();
  setenv("XDG_DATA_HOME", folder, 1);
  SetRunContext("/nonexistent/", "zov fuzz", "zov fuzz");
  MakeUnitValue();
  SetCompiling(false);
  return true;
}

// Type codes the reader rebuilds; any other ends the run by design, which is no finding.
bool KnownCode(uint8_t code) {
  return code == 1 || code == 2 || code == 3 || code == 4 || code == 5 || code == 19 || code == 20 ||
         (code >= 24 && code <= 35) || code == 50 || code == 55 || code == 57;
}

uint32_t Word(const std::vector<uint8_t>& image, size_t at) {
  return uint32_t{image[at]} | uint32_t{image[at + 1]} << 8 | uint32_t{image[at + 2]} << 16 |
         uint32_t{image[at + 3]} << 24;
}

// Rewrites unknown type codes of the image at start (and of the nested images it holds) to
// the string code; lengths, counts and sizes stay as the fuzzer made them.
void KnownCodesOnly(std::vector<uint8_t>& image, size_t start, size_t end) {
  if (end - start < 12) return;
  uint64_t count = Word(image, start + 4);
  size_t types = start + 12 + 4 * count;
  if (count > end || types + count > end) return;
  uint64_t payload = types + count;
  for (uint64_t i = 0; i < count; i++) {
    uint8_t& code = image[types + i];
    if (!KnownCode(code)) code = 3;
    uint64_t length = Word(image, start + 12 + 4 * i);
    if (payload + length > end) return;
    if (code == 4) KnownCodesOnly(image, payload, payload + length);
    payload += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Started();
  (void)started;
  std::vector<uint8_t> image(data, data + size);
  KnownCodesOnly(image, 0, image.size());
  TupleFromETR(image.data(), static_cast<int64_t>(image.size()));
  BuildFromETR(image.data(), static_cast<int64_t>(image.size()));
  return 0;
}
