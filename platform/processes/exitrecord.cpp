// Exit records in the desktop folder: exitcodes/<pid> holding "<start time> <code>".
#include "platform/processes/exitrecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/desktopfolder.h"

namespace platform {

namespace {
// Passes an exit code through a small file named after the process id. WriteExitRecord stores the
// start time with the code, and TakeExitRecord accepts the code only if that start time equals the
// caller's, so both sides need the value ProcessStartTime reads. Failures are not reported: the
// reader gets nullopt and has to fall back on the wait status.
std::string RecordFolder() { return DesktopFolder() + "/exitcodes"; }
std::string RecordPath(pid_t pid) { return RecordFolder() + "/" + std::to_string(pid); }
}  // namespace

std::optional<uint64_t> ProcessStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The command name (field 2) may hold blanks and parentheses: count from its last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // The text after the last ')' begins with field 3, so counting starts there: in "7 (a) b) S 1"
  // the first field read is S.
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int number = 3; fields >> field; ++number)
    if (number == 22) return std::strtoull(field.c_str(), nullptr, 10);
  return std::nullopt;
}

void WriteExitRecord(pid_t pid, uint64_t start_time, int32_t code) {
  std::string folder = RecordFolder();
  mkdir(folder.c_str(), 0700);
  std::string path = RecordPath(pid);
  // Written under another name and then renamed, so a reader of the final path finds a whole
  // record or none.
  std::string temporary = path + ".new";
  char text[64];
  int length = std::snprintf(text, sizeof text, "%" PRIu64 " %" PRId32 "\n", start_time, code);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool written = write(fd, text, size_t(length)) == length;
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

std::optional<int32_t> TakeExitRecord(pid_t pid, uint64_t start_time) {
  std::string path = RecordPath(pid);
  FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return std::nullopt;
  uint64_t recorded_start = 0;
  int32_t code = 0;
  bool read = std::fscanf(file, "%" SCNu64 " %" SCNd32, &recorded_start, &code) == 2;
  std::fclose(file);
  // Removed before the check, so a record with another start time or unreadable text goes too.
  unlink(path.c_str());
  if (!read || recorded_start != start_time) return std::nullopt;
  return code;
}

}  // namespace platform
