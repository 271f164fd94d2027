// Log lines with a UTC time stamp, escaped, queued without a lock and written to standard
// output in batches by one writer thread, so that no request waits on another's line or
// on the output. Lines leave in the order they were queued.
#include "actionserver/requestlog.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "common/dbfiles/layout.h"
#include "common/failure.h"

namespace {

// How long the writer waits after the first line of a batch for more to join it.
constexpr auto kBatchPause = std::chrono::milliseconds(5);
// Lines queued at most: past that, whoever logs writes the queue out itself, so a log
// that nobody reads holds the server up as a full pipe always did, instead of filling the
// memory.
constexpr uint32_t kMostQueued = 4096;

struct QueuedLine {
  std::string text;  // the whole line, its stamp and its line feed included
  QueuedLine* before;
};

// The newest queued line; each line points to the one queued before it.
std::atomic<QueuedLine*> newest{nullptr};
std::atomic<uint32_t> queued{0};
// Held while a batch is taken from the queue and written, so that batches leave in order.
std::mutex writing;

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

// Worked out by calendar arithmetic (the C library's conversion takes a process-wide lock)
// and kept while the second lasts.
const char* UtcStamp() {
  using namespace std::chrono;
  thread_local std::time_t second = -1;
  thread_local char text[64];
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    second = now;
    const sys_seconds moment{seconds{now}};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{moment - day};
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
  }
  return text;
}

namespace {

// A log that cannot be written (standard output closed) loses its lines, never the server.
void WriteOut(const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Takes every queued line and writes them oldest first; the caller holds writing.
void WriteQueued() {
  QueuedLine* line = newest.exchange(nullptr);
  QueuedLine* oldest = nullptr;
  size_t bytes = 0;
  uint32_t count = 0;
  while (line != nullptr) {
    QueuedLine* before = line->before;
    line->before = oldest;
    oldest = line;
    bytes += line->text.size();
    ++count;
    line = before;
  }
  std::string batch;
  batch.reserve(bytes);
  while (oldest != nullptr) {
    QueuedLine* after = oldest->before;
    batch += oldest->text;
    delete oldest;
    oldest = after;
  }
  queued -= count;
  WriteOut(batch);
}

void WriterLoop() {
  for (;;) {
    newest.wait(nullptr);
    std::this_thread::sleep_for(kBatchPause);
    std::lock_guard<std::mutex> hold(writing);
    WriteQueued();
  }
}

}  // namespace

void LogLine(const std::string& text) {
  static const bool writerStarted = [] {
    std::thread(WriterLoop).detach();
    return true;
  }();
  (void)writerStarted;
  QueuedLine* line = new QueuedLine{std::string(UtcStamp()) + " " + Escaped(text) + "\n", nullptr};
  // Once queued, the line belongs to the writer: only before is looked at afterwards.
  QueuedLine* before = newest.load();
  do {
    line->before = before;
  } while (!newest.compare_exchange_weak(before, line));
  if (before == nullptr) newest.notify_one();
  if (++queued > kMostQueued) FlushLog();
}

void FlushLog() {
  std::lock_guard<std::mutex> hold(writing);
  WriteQueued();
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
