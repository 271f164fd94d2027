// The report programs' own services of the common library.
#include "common/reportservices.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/failure.h"
#include "platform/gdi/bitmap.h"
#include "platform/processes/environment.h"

namespace {

// Gives report programs four independent services that share no state: saving a bitmap, naming a
// recorder's result code, reading the host name and changing the environment. They differ in how
// they fail: the bitmap writer ends in FatalError, the name lookup falls back to a fixed text, and
// the other two report failure through their return value. The entries below pair a code with its
// text, and the lookup depends on their ascending order.
struct DeviceErrorEntry {
  int32_t code;
  const char* name;
};

// In order of code, for the binary search.
constexpr DeviceErrorEntry kDeviceErrors[] = {
    {0, "NO_ERROR"},
    {1, "FAILED TO OPEN VXD"},
    {2, "INVALID PARAMETER WAS PASSED"},
    {100, "DEVICE COULD NOT BE FOUND"},
    {101, "FILE COULD NOT BE FOUND"},
    {102, "PATH COULD NOT BE FOUND"},
    {103, "ACCESS DENIED FOR SOME REASON"},
    {104, "DEVICE LOCKED BY ANOTHER PROCESS"},
    {105, "INVALID DEVICE TYPE"},
    {106, "DRIVER MODULE IN ERROR"},
    {107, "DEVICE NOT READY"},
    {108, "OUT OF MEMORY"},
    {200, "INTERNAL CONTROL STRUCTURES DAMAGED"},
    {201, "INVALID DEVICE HANDLE"},
    {202, "INVALID FUNCTION"},
    {203, "INVALID DATA FOR FUNCTION"},
    {204, "FUNCTION NOT SUPPORTED"},
    {205, "GENERIC IOCTL ERROR"},
    {206, "ILLEGAL MEDIUM CHANGE"},
    {207, "RECORDER CANNOT PROCESS THE REQUESTED COMMAND AT THIS TIME"},
    {208, "THE COMMAND HAS BEEN INTERUPTED"},
    {209, "CD HAS BEEN MODIFIED IN CURRENT SESSION AND CONNOT BE BLANK"},
    {300, "MEDIUM AND OR DEVICE WRITE PROTECTED"},
    {301, "DISK FULL"},
    {302, "DATA ERROR (READ OR WRITE)"},
    {303, "SECTOR ADDRESS OUT OF RANGE"},
    {304, "LOGICAL READ ERROR"},
    {305, "LOGICAL WRITE ERROR"},
    {306, "GENERAL FAILURE"},
    {307, "FLUSH CACHE COMMAND FAILED BUT DRIVE IS NOT IN WRITE MODE ANYMORE"},
    {400, "DATA COULD NOT BE WRITTEN IN TIME"},
    {401, "OPERATOR HAS CANCELLED THE COPY OPERATION"},
    {402, "AUDIO DATA COULD NOT BE READ IN TIME"},
    {500, "INVALID FILE SYSTEM FORMAT"},
    {501, "NO MORE HANDLES AVAILABLE (OUT OF MEMORY)"},
    {502, "NO MORE FILES IN THIS DIRECTORY"},
    {503, "INVALID DIRECTORY IN PATH NAME"},
    {505, "DIRECTORY IS NOT EMPTY (RMDIR)"},
    {506, "NEGATIVE SEEK OFFSET"},
    {507, "FILE ALREADY USED BY SOMEONE ELSE"},
    {508, "LOCKED CACHE FILE OR WRITE HANDLE COULD NOT BE WRITTEN AT THE PREDETERMINED ADDRESS"},
    {509, "2ND LEVEL CACHE IS FULL"},
    {510, "FILE IS TOO SMALL TO BE COPIED DIRECTLY (USE STANDARD COPY ALGORITHM INSTEAD)"},
};

}  // namespace

// An empty bitmap is caught first and gets its own message, before the file name is used. A failed
// save is reported with the system's last error.
void CreateBMPFile(const char* fileName, const platform::Bitmap& bitmap) {
  if (bitmap.IsEmpty()) FatalError("GetObject");
  if (!bitmap.SaveBmp(fileName)) FatalError("Bitmap file write failed: %s", LastErrorName());
}

// Binary search for the first entry whose code is not below the wanted one. New entries must keep
// the order, or codes that are present may be missed. The result points to constant text that the
// caller must not free.
const char* DeviceErrorName(int32_t code) {
  auto found = std::lower_bound(std::begin(kDeviceErrors), std::end(kDeviceErrors), code,
                                [](const DeviceErrorEntry& entry, int32_t wanted) { return entry.code < wanted; });
  // The codes have gaps, so the entry found may be a different one: 504 lands on 505 and -1 on 0,
  // and both give the fallback. A code above 510 reaches the end, which must be tested before the
  // entry is read.
  if (found == std::end(kDeviceErrors) || found->code != code) return "UNDEFINED_ERROR_CODE";
  return found->name;
}

int32_t ReadHostName(char* buffer, int32_t size) {
  // Leaves the buffer untouched, as there is no room even for the terminator. It also keeps a
  // negative size from turning into a huge size_t, and makes the writes to buffer[0] and
  // buffer[size - 1] below fall inside the buffer.
  if (size <= 0) return -1;
  if (gethostname(buffer, static_cast<size_t>(size)) != 0) {
    buffer[0] = 0;
    return -1;
  }
  // gethostname leaves the name unterminated when it had to cut it.
  buffer[size - 1] = 0;
  return 0;
}

bool SetEnv(const char* name, const char* value) {
  // Stays without a value when the caller passes null, which asks for removal. An empty string is
  // a value of length zero and so remains a different request. Null must not reach the
  // string_view, which would read through it to find the length.
  std::optional<std::string_view> newValue;
  if (value != nullptr) newValue = value;
  return platform::SetEnvironmentVariable(name, newValue);
}
