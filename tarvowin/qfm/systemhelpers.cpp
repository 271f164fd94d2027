// The client's file and registry helpers.
#include "tarvowin/qfm/systemhelpers.h"

#include <algorithm>
#include <cstring>

#include "common/failure.h"
#include "common/makerkeys.h"
#include "platform/files/file.h"
#include "platform/files/fileinfo.h"

namespace {

constexpr size_t kBaseNameLimit = 127;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string FileBaseName(const char* path) {
  std::string_view text(path);
  size_t start = text.size();
  while (start > 0 && !IsSeparator(text[start - 1])) --start;
  // The search begins after the last separator, so dots in folder names do not count:
  // "forms.old\main.v2.qfm" gives "main".
  size_t dot = text.find('.', start);
  if (dot == std::string_view::npos) return "";
  return std::string(text.substr(start, std::min(dot - start, kBaseNameLimit)));
}

uint64_t Modified(const char* fileName, int32_t* size) {
  *size = 0;
  platform::FileHandle file = platform::OpenFile(fileName, platform::kGenericRead,
                                                 platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  if (file == platform::kInvalidFile) return 0;
  platform::FileInfo info;
  // A file that opens but gives no information ends the client; it is not reported as missing,
  // which is what a result of 0 means to the caller.
  if (!platform::GetFileInfo(file, &info)) FatalError("Modified - GetFileTime %s failed %s", fileName, LastErrorName());
  platform::CloseFile(file);
  *size = static_cast<int32_t>(static_cast<uint32_t>(info.size));
  return info.times.write;
}

void FileSetTime(const char* fileName, uint64_t fileTime) {
  platform::FileHandle file = platform::OpenFile(fileName, platform::kGenericWrite,
                                                 platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  if (file == platform::kInvalidFile) return;
  if (!platform::SetFileTimes(file, nullptr, &fileTime))
    FatalError("FileSetTime - SetFileTime %s failed %s", fileName, LastErrorName());
  platform::CloseFile(file);
}

char* GetRegistryValue(const char* key, const char* value, char* buffer, int32_t bufferSize) {
  platform::HKEY keys[3];
  // The size is tested first, so a buffer without room opens no keys and a negative size never
  // reaches the unsigned conversion below.
  if (bufferSize <= 0 || !OpenMakerKeys(platform::kHkeyCurrentUser, key, platform::kKeyAllAccess, keys)) return nullptr;
  uint32_t type = 0;
  // Goes in as the room in the buffer and comes back as the number of bytes stored, which the
  // check for a terminating zero depends on.
  uint32_t size = static_cast<uint32_t>(bufferSize);
  int32_t error = platform::RegQueryValueEx(keys[2], value, &type, buffer, &size);
  // Closed before the result is judged, so the returns below need no clean-up of their own.
  CloseMakerKeys(keys);
  if (error != 0 || type != platform::kRegSz) return nullptr;
  // A string stored without its terminating zero is ended here, when there is room.
  if (std::memchr(buffer, '\0', size) == nullptr) {
    // With a buffer of 4, three unterminated bytes get their zero at index 3, while four leave no
    // room for it and count as not fitting.
    if (size == static_cast<uint32_t>(bufferSize)) return nullptr;
    buffer[size] = '\0';
  }
  return buffer;
}

void NrvIncReg(const char* key, const char* value, const char* text) {
  static const char* const kFailures[3] = {"NrvIncReg: Cannot CreateKey Software because %d\n",
                                           "NrvIncReg: Cannot CreateKey Nrv because %d\n",
                                           "NrvIncReg: Cannot CreateKey Product because %d\n"};
  platform::HKEY keys[3];
  int32_t error = 0;
  // A result of 0 to 2 tells which key of the path could not be made and picks its message; a
  // negative one means that all three are open.
  int32_t failed = CreateMakerKeys(platform::kHkeyCurrentUser, key, true, keys, &error);
  if (failed >= 0) {
    Warning(kFailures[failed], error);
    return;
  }
  // The added 1 stores the terminating zero with the text, so GetRegistryValue finds it there when
  // it reads the value back.
  platform::RegSetValueEx(keys[2], value, platform::kRegSz, text, static_cast<uint32_t>(std::strlen(text) + 1));
  CloseMakerKeys(keys);
}
