// The spool file of a report's disk output and the shared spool counter that names it.
#include "reports/runtime/diskoutput.h"

#include <cstring>
#include <string_view>

#include "common/dbfiles/database.h"
#include "platform/base/arith.h"
#include "platform/base/bytes.h"
#include "platform/files/fileops.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/dbaccess.h"
#include "reports/runtime/numbers.h"

char SpoolFileName[kSpoolFileNameWidth + 1];

namespace {

constexpr int32_t kSpoolChannel = 1;
constexpr char kSpoolFolder[] = "c:\\user";
constexpr uint32_t kSpoolCounterOffset = 104;
constexpr int32_t kSpoolDigits = 7;
constexpr int32_t kSpoolNameWidth = 12;  // "t", the digits, ".tmp"

}  // namespace

void OpenDiskOutput() {
  constexpr size_t kFolderWidth = sizeof kSpoolFolder - 1;
  std::memcpy(SpoolFileName, kSpoolFolder, kFolderWidth);
  SpoolFileName[kFolderWidth] = '\\';
  NextSpoolName(SpoolFileName + kFolderWidth + 1);
  std::memcpy(SpoolFileName + kSpoolFileNameWidth - 3, "nrv", 3);
  SpoolFileName[kSpoolFileNameWidth] = '\0';
  // A new installation has no spool folder yet; one that exists stays as it is.
  platform::CreateDirectory(kSpoolFolder);
  RtOpenOutput(kSpoolChannel, std::string_view(SpoolFileName, kSpoolFileNameWidth));
  RtSelectOutput(kSpoolChannel);
}

void CloseDiskOutput() {
  RtSelectOutput(0);
  RtCloseOutput(kSpoolChannel);
}

void NextSpoolName(char* destination) {
  uint8_t admin[dbfiles::kAdminSize];
  RtLockDb();
  RtDatabaseCall([&] { ReadAdminRecord(ReportDatabase(), admin); });
  int32_t counter = static_cast<int32_t>(platform::bytes::GetU32(admin + kSpoolCounterOffset));
  if (counter < 0) counter = 0;
  platform::bytes::PutU32(admin + kSpoolCounterOffset, static_cast<uint32_t>(WrapAdd(counter, 1)));
  RtDatabaseCall([&] { WriteAdminRecord(ReportDatabase(), admin); });
  RtUnlockDb();
  std::memcpy(destination, "t       .tmp", kSpoolNameWidth);
  IntToDigits(counter, kSpoolDigits, destination + 1);
}
