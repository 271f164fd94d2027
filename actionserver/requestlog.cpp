// Log lines with a UTC time stamp, escaped and written under one lock so lines never
// interleave.
#include "actionserver/requestlog.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/dbfiles/layout.h"
#include "common/failure.h"

namespace {

std::mutex log_lock;

std::string Escaped(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (byte < ' ' || byte > '~') {
      escaped += "\\x";
      escaped += kDigits[byte >> 4];
      escaped += kDigits[byte & 15];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace

void LogLine(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
  const std::string line = Escaped(text);
  std::lock_guard<std::mutex> hold(log_lock);
  std::fprintf(stdout, "%s %s\n", stamp, line.c_str());
  std::fflush(stdout);
}

std::string FailureText(const dbfiles::Failure& failure) { return failure.Message(ErrorName); }

std::string LoggedKey(const uint8_t* key) {
  std::string text(reinterpret_cast<const char*>(key), dbfiles::kKeySize);
  while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
  return "\"" + text + "\"";
}

std::string Printable(const uint8_t* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += bytes[i] >= ' ' && bytes[i] <= '~' ? static_cast<char>(bytes[i]) : '?';
  return text;
}
