// Key searches: a window of keys around the searched key among the keys that share its
// first bytes. The window starts count / 2 entries ahead of the key, moved on by start.
#include "actionserver/searchrequests.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "actionserver/keywalks.h"
#include "actionserver/requestlog.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

constexpr uint32_t kRequestSize = 84;
constexpr uint32_t kPerKey = kKeySize + 4;
// Group, company and key type.
constexpr int32_t kKeyTypeMatch = 6;
// Disk addresses below this are never written, so a start this large is an address.
constexpr int32_t kFirstAddress = 1024;

bool BlankKeyText(const uint8_t* key) {
  for (uint32_t i = 6; i < kKeySize; ++i)
    if (key[i] > ' ') return false;
  return true;
}

// The window of keys around the key (and the entry at the address among its equals) with
// the bytes of each record, progress reported as the walk goes; run inside ReadUnchanged.
Answer SearchAnswer(Company& company, const uint8_t* key, uint32_t address, int32_t match, int32_t before,
                    int32_t count, int32_t recordBytes, Progress& progress, const std::string& what) {
  const std::vector<KeyEntry> found =
      KeyWindow(company.db, key, address, static_cast<uint32_t>(match), before, static_cast<uint32_t>(count),
                [&](int32_t percent) { progress.Report(percent); });
  if (found.empty()) return EmptyAnswer(what + ": nothing found");
  const uint32_t n = static_cast<uint32_t>(count);
  Answer answer;
  answer.reply.assign(4 + n * kPerKey, 0);
  std::memset(answer.reply.data() + 4, ' ', n * kKeySize);
  std::vector<uint8_t> record(kMaxRecordSize);
  for (size_t i = 0; i < found.size(); ++i) {
    std::memcpy(answer.reply.data() + 4 + i * kKeySize, found[i].key, kKeySize);
    PutU32(answer.reply.data() + 4 + n * kKeySize + i * 4, found[i].address);
    if (BlankKeyText(found[i].key)) continue;
    std::string message;
    std::fill(record.begin(), record.end(), 0);
    if (ReadDataRecord(company.db, record.data(), kMaxRecordSize, found[i].address, &message)) {
      answer.reply.insert(answer.reply.end(), record.begin() + kKeyOffset, record.begin() + kKeyOffset + recordBytes);
    } else {
      answer.reply.insert(answer.reply.end(), static_cast<size_t>(recordBytes), 0);
    }
  }
  PutU32(answer.reply.data(), static_cast<uint32_t>(answer.reply.size()));
  answer.log = what + ": " + std::to_string(found.size()) + " keys";
  return answer;
}

}  // namespace

Answer AnswerSearchRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length,
                           Progress& progress) {
  if (length != kRequestSize) return EmptyAnswer("refused: " + std::to_string(length) + " bytes");
  uint8_t key[kKeySize];
  std::memcpy(key, request + 6, kKeySize);
  std::memcpy(key + 4, request + 62, 2);
  const bool limited = request[4] == '1';
  const int32_t start = static_cast<int32_t>(GetU32(request + 64));
  const int32_t recordBytes = static_cast<int32_t>(GetU32(request + 68));
  const int32_t count = static_cast<int32_t>(GetU32(request + 72));
  const int32_t half = static_cast<int32_t>(GetU32(request + 76));
  const int32_t asked = static_cast<int32_t>(GetU32(request + 80));
  const int32_t match = limited ? std::clamp<int32_t>(asked, kKeyTypeMatch, kKeySize) : kKeyTypeMatch;
  const std::string what = "key " + LoggedKey(key) + " start " + std::to_string(start) + " bytes " +
                           std::to_string(recordBytes) + " count " + std::to_string(count);
  if (!session.SignedOn()) return EmptyAnswer(what + ": refused: not signed on");
  // Every key, every address and every record's bytes must fit the client's buffer.
  if (count < 1 || recordBytes < 0 || recordBytes > static_cast<int32_t>(kMaxRecordSize - kKeyOffset) || half < 0 ||
      4 + static_cast<int64_t>(count) * (kPerKey + recordBytes) > static_cast<int64_t>(kSearchReply))
    return EmptyAnswer(what + ": refused: the reply would not fit " + std::to_string(kSearchReply) + " bytes");
  const bool fromAddress = start >= kFirstAddress;
  const int64_t before = static_cast<int64_t>(half) - (fromAddress ? 0 : start);
  const int32_t clampedBefore = static_cast<int32_t>(std::clamp<int64_t>(before, INT32_MIN, INT32_MAX));

  progress.Begin("Searching");
  try {
    return ReadUnchanged(company, [&] {
      return SearchAnswer(company, key, fromAddress ? static_cast<uint32_t>(start) : 0, match, clampedBefore, count,
                          recordBytes, progress, what);
    });
  } catch (const dbfiles::Failure& failure) {
    return EmptyAnswer(what + ": failed: " + FailureText(failure));
  }
}
