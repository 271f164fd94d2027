// Log lines written whole under one lock, with control bytes escaped so that a client
// cannot forge or garble lines of the log.
#include "Selvok/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {
std::mutex log_lock;
}  // namespace

void Log(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    } else {
      line += c;
    }
  }
  line += "\r\n";
  std::lock_guard<std::mutex> hold(log_lock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}
