// The source stack. Each level maps its file read-only and reads it through a pointer;
// an included file that ends hands back to the level below.
#include "zov/core/source.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/failure.h"
#include "common/memory.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "zov/core/compileerror.h"
#include "zov/core/execerror.h"

namespace {

// FullPath cuts a longer path down to this many bytes, and the open then runs on the shortened
// text.
constexpr size_t kMaxPathLength = 1023;
// What mapping an empty file fails with.
constexpr uint32_t kErrorFileInvalid = 1006;

// One mapped file. position runs from 0 to size, and position equal to size means the level has
// been read to its end.
struct SourceLevel {
  const char* view;
  size_t size;
  size_t position;
  int32_t lines;  // newlines counted so far
  // A copy made by StrDup. CloseTop leaves it allocated, because CurrentSourcePlace hands out this
  // pointer and places taken earlier must still name their file after the level closes.
  char* name;
};

SourceLevel levels[kMaxSourceLevels];
// Index of the level being read; -1 when nothing is open.
int32_t top = -1;
// Set while the last byte returned can still be given back. At the end of the script it is false,
// so an unread there leaves position alone.
bool lastReadFromFile = false;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string FullPath(const char* name) {
  // name[1] is looked at after name[0] is known not to be the terminator, so an empty name is not
  // read past its end.
  bool asGiven = (name[0] != '\0' && name[1] == ':') || IsSeparator(name[0]);
  std::string path = asGiven ? name : std::string(ProgramDirectoryPath()) + name;
  if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
  return path;
}

void OpenLevel(SourceLevel& level, const std::string& path) {
  int fd = platform::OpenFile(path, platform::kGenericRead, platform::kShareRead,
                              platform::kOpenExisting);
  if (fd == platform::kInvalidFile) {
    CompileTimeError("Cannot CreateFile \"%s\" because %s", path.c_str(), LastErrorName());
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    platform::CloseFile(fd);
    platform::SetLastError(platform::kErrorAccessDenied);
    CompileTimeError("Cannot CreateFile \"%s\" because %s", path.c_str(), LastErrorName());
  }
  if (status.st_size == 0) {
    platform::CloseFile(fd);
    platform::SetLastError(kErrorFileInvalid);
    CompileTimeError("Cannot CreateFileMapping %s because %s", path.c_str(), LastErrorName());
  }
  // The mapping outlives the descriptor, which is closed straight after. errno is saved first
  // because closing may change it.
  void* view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  int mapError = errno;
  platform::CloseFile(fd);
  if (view == MAP_FAILED) {
    platform::SetLastFileError(mapError);
    CompileTimeError("Cannot MapViewOfFile %s because %s", path.c_str(), LastErrorName());
  }
  level.view = static_cast<const char*>(view);
  level.size = static_cast<size_t>(status.st_size);
  level.position = 0;
  level.lines = 0;
  level.name = StrDup(path.c_str());
}

void CloseTop() {
  SourceLevel& level = levels[top];
  munmap(const_cast<char*>(level.view), level.size);
  level.view = nullptr;
  --top;
}

}  // namespace

void OpenSource(const char* name) {
  std::string path = FullPath(name);
  ++top;
  OpenLevel(levels[top], path);
}

void IncludeSource(const char* name) {
  // Valid indexes are 0 to 9: with top at 9, 9 + 1 >= 10 refuses the include before OpenSource can
  // step past the array.
  if (top + 1 >= kMaxSourceLevels) CompileTimeError("Include depth > 10");
  OpenSource(name);
}

int32_t NextSourceChar() {
  while (top >= 0) {
    SourceLevel& level = levels[top];
    if (level.position < level.size) {
      lastReadFromFile = true;
      // The cast makes byte 0xD7 come out as -41 whether or not plain char is signed.
      return static_cast<signed char>(level.view[level.position++]);
    }
    // The script itself stays open at its end, so an error found there still has a file and line,
    // and further calls keep returning -1.
    if (top == 0) break;
    CloseTop();
  }
  lastReadFromFile = false;
  return -1;
}

void UnreadSourceChar() {
  if (lastReadFromFile) --levels[top].position;
  lastReadFromFile = false;
}

void CountSourceLine() {
  if (top >= 0) ++levels[top].lines;
}

SourcePlace CurrentSourcePlace() {
  if (top < 0) return {0, nullptr};
  return {levels[top].lines + 1, levels[top].name};
}

void CloseAllSources() {
  while (top >= 0) CloseTop();
}
