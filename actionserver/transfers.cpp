// The one transfer in progress. Its file is written under a temporary name in the scans
// folder and renamed into place only when complete, so a crash or a lost connection never
// leaves a partial file under the name asked for. A transfer left idle for two minutes may
// be taken over by the next "11", so a client that vanished cannot block the others.
#include "actionserver/transfers.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "actionserver/clientrequests.h"
#include "platform/base/bytes.h"
#include "platform/paths/beneath.h"

using namespace platform::bytes;

namespace {

constexpr uint32_t kHeaderSize = 30;  // 26-byte header and the data part's length word
constexpr uint32_t kNameLimit = 127;
constexpr uint32_t kDataLimit = 8192;
constexpr char kScansPrefix[] = "\\work\\scans\\";
constexpr uint32_t kScansPrefixLength = sizeof kScansPrefix - 1;
constexpr char kScansFolder[] = "work/scans";
constexpr auto kIdleTakeOver = std::chrono::minutes(2);

struct Transfer {
  uint64_t owner = 0;  // the connection's id; 0 when no transfer runs
  int folder = -1;     // the scans folder
  int file = -1;       // the temporary file
  std::string name;
  std::string temporary;
  uint64_t bytes = 0;
  std::chrono::steady_clock::time_point lastUse;
};

// Guards transfer. AnswerTransferRequest and AbandonTransfer take it; Begin, Data and End rely on
// it being held already. It stays held during disk writes and fsync, so other connections'
// transfer requests wait meanwhile.
std::mutex transfer_lock;
Transfer transfer;

// The temporary file is unlinked while the folder is still open, since unlinkat resolves the name
// through that descriptor. The reset at the end puts owner back to 0 and both descriptors to -1,
// which marks the slot free.
void Close(Transfer& t, bool keep) {
  if (t.file >= 0) close(t.file);
  if (!keep && t.folder >= 0) unlinkat(t.folder, t.temporary.c_str(), 0);
  if (t.folder >= 0) close(t.folder);
  t = Transfer{};
}

// The file name after the scans prefix (either separator, any case): one plain name.
bool ScanName(const std::string& target, std::string* name) {
  // The prefix has 12 characters, so a target of 12 or fewer would leave no name and is refused.
  if (target.size() <= kScansPrefixLength) return false;
  std::string head = target.substr(0, kScansPrefixLength);
  for (char& c : head)
    if (c == '/') c = '\\';
  // Only the prefix is compared loosely; the name keeps its case. "/WORK/Scans/Ab.txt" gives
  // "Ab.txt".
  if (strcasecmp(head.c_str(), kScansPrefix) != 0) return false;
  *name = target.substr(kScansPrefixLength);
  // The name is later resolved relative to the scans folder, so a separator or ".." could lead out
  // of it. An embedded zero byte would cut the name short at c_str().
  return name->find_first_of("\\/:") == std::string::npos && *name != "." && *name != ".." &&
         name->find('\0') == std::string::npos;
}

Answer Begin(Company& company, const Session& session, const std::string& target) {
  const std::string what = "begin \"" + target + "\"";
  std::string name;
  if (!ScanName(target, &name))
    return StatusAnswer(false, "Only files of \\work\\scans\\ are taken", what + ": refused: not a file of the scans folder");
  // The owner isn't compared here, so a connection's own second "11" is refused as well until the
  // idle time has passed. The target was checked before this, so a bad name can't displace an idle
  // transfer.
  if (transfer.owner != 0) {
    if (std::chrono::steady_clock::now() - transfer.lastUse < kIdleTakeOver)
      return StatusAnswer(false, "Another download is in progress", what + ": refused: another transfer runs");
    Close(transfer, false);
  }
  if (!platform::MakeFolderBeneath(company.folder, kScansFolder))
    return StatusAnswer(false, "The scans folder cannot be made", what + ": refused: no scans folder");
  // Built in a local, so that the shared slot stays free unless both the folder and the file open.
  Transfer next;
  next.folder = platform::OpenBeneath(company.folder, kScansFolder, O_RDONLY | O_DIRECTORY);
  next.name = name;
  // "a.txt" is written as ".a.txt.part" in the same folder, which lets End rename it in one step.
  // O_TRUNC clears whatever an earlier crash left under that name.
  next.temporary = "." + name + ".part";
  if (next.folder >= 0)
    next.file = openat(next.folder, next.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (next.file < 0) {
    Close(next, false);
    return StatusAnswer(false, "The file cannot be made", what + ": refused: the file cannot be made");
  }
  next.owner = session.id;
  next.lastUse = std::chrono::steady_clock::now();
  // The copy hands both descriptors to the shared slot. Transfer has no destructor, so they stay
  // open when next goes out of scope.
  transfer = next;
  return StatusAnswer(true, "", what + " into work/scans");
}

Answer Data(const uint8_t* data, uint32_t size) {
  const std::string what = "data of " + std::to_string(size) + " bytes";
  size_t written = 0;
  // write may take fewer bytes than asked, so the loop continues from where it stopped. An empty
  // data part skips the loop, yet is acknowledged and renews lastUse.
  while (written < size) {
    const ssize_t n = write(transfer.file, data + written, size - written);
    if (n <= 0) {
      Close(transfer, false);
      return StatusAnswer(false, "The file cannot be written", what + ": refused: write failed; transfer dropped");
    }
    written += static_cast<size_t>(n);
  }
  transfer.bytes += size;
  transfer.lastUse = std::chrono::steady_clock::now();
  return StatusAnswer(true, "", what);
}

Answer End() {
  const std::string what = "end of \"" + transfer.name + "\" after " + std::to_string(transfer.bytes) + " bytes";
  // The order matters: the contents reach the disk before the name points to them, and the
  // folder's fsync then makes the rename itself durable. The rename replaces an existing file of
  // that name.
  const bool kept = fsync(transfer.file) == 0 &&
                    renameat(transfer.folder, transfer.temporary.c_str(), transfer.folder, transfer.name.c_str()) == 0 &&
                    fsync(transfer.folder) == 0;
  Close(transfer, kept);
  if (!kept) return StatusAnswer(false, "The file cannot be kept", what + ": refused: the file cannot be kept");
  return StatusAnswer(true, "", what);
}

}  // namespace

Answer AnswerTransferRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length) {
  const char code = static_cast<char>(request[5]);
  // The length word counts itself but not the header: 100 data bytes make a request of 130 with a
  // word of 104. Testing the minimum first keeps GetU32 within the request and the subtractions
  // from wrapping.
  if (length < kHeaderSize || GetU32(request + 26) != length - 26 || length - kHeaderSize > kDataLimit)
    return StatusAnswer(false, "Malformed request", "refused: " + std::to_string(length) + " bytes");
  if (!session.SignedOn()) return StatusAnswer(false, "Sign on first", "refused: not signed on");
  const uint8_t* data = request + kHeaderSize;
  const uint32_t size = length - kHeaderSize;
  std::lock_guard<std::mutex> hold(transfer_lock);
  if (code == '1') {
    if (size > kNameLimit) return StatusAnswer(false, "Name too long", "refused: a name of " + std::to_string(size) + " bytes");
    return Begin(company, session, std::string(reinterpret_cast<const char*>(data), size));
  }
  // After a takeover the former owner's "12" and "13" end here, so they can't touch the new
  // owner's file.
  if (transfer.owner != session.id) return StatusAnswer(false, "No transfer in progress", "refused: no transfer of this connection");
  if (code == '2') return Data(data, size);
  if (size != 0) return StatusAnswer(false, "Malformed request", "refused: an end with data");
  return End();
}

void AbandonTransfer(const Session& session) {
  std::lock_guard<std::mutex> hold(transfer_lock);
  // Owner 0 means no transfer runs, so a session id of 0 must not count as a match.
  if (transfer.owner == session.id && session.id != 0) Close(transfer, false);
}
