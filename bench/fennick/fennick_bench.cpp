// Times fennick converting a generated data.acc (default 1024 MiB) against cp copying the
// same file, both as whole programs writing a fresh file, each the best of three runs after
// one warm-up copy.
//   fennick_bench [MEGABYTES]
// Prints both times and their ratio; the converter's target is at most 2x cp.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timedrun.h"
#include "common/dbfiles/layout.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {

// Writes data.acc of about the size with records of 60 to 800 bytes.
bool Generate(const std::string& path, uint64_t bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::vector<uint8_t> chunk;
  chunk.reserve(8u << 20);
  chunk.resize(dbfiles::kAdminSize, 0);
  uint64_t written = 0;
  uint32_t seed = 12345;
  while (written + chunk.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t size = 60 + (seed >> 8) % 741;
    const size_t at = chunk.size();
    chunk.resize(at + size, static_cast<uint8_t>('A' + seed % 26));
    std::memcpy(chunk.data() + at + 4, "HJ0109", 6);
    dbfiles::SealRecord(chunk.data() + at, size);
    if (chunk.size() > (8u << 20) - 1024) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) return std::fclose(out), false;
      written += chunk.size();
      chunk.clear();
    }
  }
  if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) return std::fclose(out), false;
  written += chunk.size();
  uint8_t admin[dbfiles::kAdminSize] = {};
  PutU32(admin + 4, static_cast<uint32_t>(written));
  dbfiles::SealRecord(admin, dbfiles::kAdminSize);
  if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(admin, 1, sizeof admin, out) != sizeof admin) {
    return std::fclose(out), false;
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::string fennick = (std::filesystem::absolute(argv[0]).parent_path() / "fennick").string();
  std::string pattern = (std::filesystem::temp_directory_path() / "fennickbenchXXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  if (!Generate(folder + "/data.acc", megabytes << 20)) {
    std::fprintf(stderr, "fennick_bench: cannot write %s/data.acc\n", folder.c_str());
    return 1;
  }
  // Each timed run writes a fresh file and starts with no dirty pages left by the others.
  auto timed = [&](const std::vector<std::string>& args, const char* output) {
    std::filesystem::remove(folder + "/" + output);
    sync();
    return RunTimed(args, folder).seconds;
  };
  timed({"cp", "data.acc", "copy.acc"}, "copy.acc");
  double cp = 1e9, converted = 1e9;
  for (int i = 0; i < 3; ++i) {
    cp = std::min(cp, timed({"cp", "data.acc", "copy.acc"}, "copy.acc"));
    converted = std::min(converted, timed({fennick}, "data.a34"));
  }
  std::filesystem::remove_all(folder);
  std::printf("data.acc %llu MiB: cp %.3f s, fennick %.3f s, ratio %.2f (target at most 2.00)\n",
              static_cast<unsigned long long>(megabytes), cp, converted, converted / cp);
  return 0;
}
