// Log lines with a UTC time stamp, written under one lock so lines never interleave.
#include "actionserver/requestlog.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {
std::mutex log_lock;
}  // namespace

void LogLine(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
  std::lock_guard<std::mutex> hold(log_lock);
  std::fprintf(stdout, "%s %s\n", stamp, text.c_str());
  std::fflush(stdout);
}
