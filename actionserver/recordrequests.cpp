// Record requests against the served database: each code checked for its data form and
// the connection's authority, then answered from the index and the record file.
#include "actionserver/recordrequests.h"

#include <cstring>
#include <string>
#include <vector>

#include "actionserver/keywalks.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

enum RequestCode : uint8_t {
  kNew = 1,
  kWrite = 2,
  kRead = 3,
  kNext = 5,
  kPrev = 6,
  kFind = 8,
  kDelete = 9,
  kScan = 11,
  kNextL = 12,
  kPrevL = 13,
  kScanClear = 14,
  kZovUpdate = 15,
  kPrefix = 16,
};

constexpr uint32_t kScanBatch = 512;
constexpr uint32_t kScanEntrySize = 64;
constexpr uint32_t kKeyPartSize = 4 + kKeySize;
constexpr uint32_t kKeyPairPartSize = 4 + 2 * kKeySize;

const char* const kNames[] = {"NRV_NEW  ", "NRV_WRITE", "NRV_READ ", "NRV_BADD ", "NRV_NEXT ", "NRV_PREV ",
                              "NRV_NEXTS", "NRV_FIND ", "NRV_DEL  ", "NRV_ACK  ", "NRV_BSCAN", "NRV_NEXTL",
                              "NRV_PREVL", "NRV_BCLEAR", "NRV_ZOVUPDATE", "NRV_PREFIX"};

struct Header {
  uint8_t code;
  uint8_t match;
  int32_t sequence;
  uint32_t address;
  uint32_t replyMax;
  const uint8_t* data;  // the data part, from offset 26
  uint32_t dataLength;
};

// The reply: the request's header with the result at 18, then the data part, which begins
// with its own length word (for a read, the record's size word and a zero checksum).
std::vector<uint8_t> Reply(const uint8_t* request, uint32_t result, const uint8_t* dataPart, uint32_t dataLength) {
  std::vector<uint8_t> reply(kRecordHeaderSize + dataLength);
  std::memcpy(reply.data() + 4, request + 4, kRecordHeaderSize - 4);
  PutU32(reply.data(), static_cast<uint32_t>(reply.size()));
  PutU32(reply.data() + 18, result);
  std::memcpy(reply.data() + kRecordHeaderSize, dataPart, dataLength);
  return reply;
}

std::vector<uint8_t> NoData(const uint8_t* request, uint32_t result) {
  uint8_t part[4];
  PutU32(part, 4);
  return Reply(request, result, part, 4);
}

std::vector<uint8_t> KeyData(const uint8_t* request, uint32_t result, const uint8_t* key) {
  uint8_t part[kKeyPartSize];
  PutU32(part, kKeyPartSize);
  std::memcpy(part + 4, key, kKeySize);
  return Reply(request, result, part, kKeyPartSize);
}

std::string KeyForLog(const uint8_t* key) {
  std::string text(reinterpret_cast<const char*>(key), kKeySize);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') c = '.';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "\"" + text + "\"";
}

class Handler {
 public:
  Handler(Database& db, const Session& session, const uint8_t* request, const Header& header)
      : db_(db), session_(session), request_(request), h_(header) {}

  Answer Run() {
    switch (h_.code) {
      case kNew: return NewRecord();
      case kWrite: return WriteRecord();
      case kRead: return ReadRecord();
      case kNext: case kPrev: case kNextL: case kPrevL: return Step();
      case kFind: return Find();
      case kDelete: return Delete();
      case kScan: return Scan();
      case kScanClear: return Acknowledge(0);
      case kZovUpdate: return Acknowledge(h_.address);
      case kPrefix: return Prefix();
      default: return {NoData(request_, 0), "refused: no such request code"};
    }
  }

 private:
  bool Allowed(int32_t needed, Answer* refusal) {
    if (session_.authority >= needed) return true;
    *refusal = {NoData(request_, 0), session_.user.empty() ? "refused: not signed on"
                                                           : "refused: authority " + std::to_string(session_.authority)};
    return false;
  }

  // A key part holds its length word (the key bytes plus 4) and the keys.
  const uint8_t* Keys(uint32_t partSize, Answer* refusal) {
    if (h_.dataLength != partSize || GetU32(h_.data) != partSize) {
      *refusal = {NoData(request_, 0), "refused: key part of " + std::to_string(h_.dataLength) + " bytes"};
      return nullptr;
    }
    return h_.data + 4;
  }

  // A record part is the record image, its size word equal to the part's length.
  bool RecordPart(std::vector<uint8_t>& record, Answer* refusal) {
    const uint32_t size = h_.dataLength >= 2 ? GetU16(h_.data) : 0;
    if (size != h_.dataLength || size < kMinRecordSize || size > kMaxRecordSize) {
      *refusal = {NoData(request_, 0), "refused: record part of " + std::to_string(h_.dataLength) +
                                           " bytes with size word " + std::to_string(size)};
      return false;
    }
    record.assign(h_.data, h_.data + size);
    return true;
  }

  // The live record at the request's address into buffer; false when there is none.
  bool LiveRecord(uint8_t* buffer) {
    uint8_t admin[kAdminSize];
    ReadAdminRecord(db_, admin);
    if (h_.address < FirstRecordAddress(db_.variant) || h_.address >= DBasePointer(admin)) return false;
    std::string message;
    if (!ReadDataRecord(db_, buffer, kMaxRecordSize, h_.address, &message)) return false;
    return GetU16(buffer) >= kMinRecordSize;
  }

  static bool IsDeleted(const uint8_t* record) {
    for (uint32_t i = 0; i < kKeySize; ++i)
      if (record[kKeyOffset + i] != 0) return false;
    return true;
  }

  Answer NewRecord() {
    Answer refusal;
    std::vector<uint8_t> record;
    if (!Allowed(kWriteAuthority, &refusal) || !RecordPart(record, &refusal)) return refusal;
    std::memcpy(db_.entity, record.data() + kKeyOffset, 4);
    const uint32_t address = AppendRecord(db_, record.data(), static_cast<uint32_t>(record.size()));
    return {NoData(request_, address), KeyForLog(record.data() + kKeyOffset) + " new at " + std::to_string(address)};
  }

  Answer WriteRecord() {
    Answer refusal;
    std::vector<uint8_t> record;
    if (!Allowed(kWriteAuthority, &refusal) || !RecordPart(record, &refusal)) return refusal;
    std::vector<uint8_t> old(kMaxRecordSize);
    if (!LiveRecord(old.data()) || IsDeleted(old.data())) return {NoData(request_, 0), "refused: no record there"};
    const uint32_t size = static_cast<uint32_t>(record.size());
    const uint32_t oldSize = GetU16(old.data());
    const bool keyChanged = std::memcmp(old.data() + kKeyOffset, record.data() + kKeyOffset, kKeySize) != 0;
    std::memcpy(db_.entity, record.data() + kKeyOffset, 4);
    uint32_t address = h_.address;
    if (size > oldSize) {
      // A longer record moves to the end of the file under its new key.
      DeleteAtAddress(db_, h_.address);
      address = AppendRecord(db_, record.data(), size);
    } else {
      LockDatabase(db_);
      if (keyChanged) Bdelspecific(db_, old.data() + kKeyOffset, h_.address);
      std::vector<uint8_t> padded(oldSize, 0);
      std::memcpy(padded.data(), record.data(), size);
      WriteDataRecord(db_, padded.data(), oldSize, h_.address);
      if (keyChanged) BtreeInsert(db_, record.data() + kKeyOffset, h_.address);
      UnlockDatabase(db_);
    }
    return {NoData(request_, address), KeyForLog(record.data() + kKeyOffset) + " written at " + std::to_string(address)};
  }

  Answer ReadRecord() {
    Answer refusal;
    if (!Allowed(kReadAuthority, &refusal)) return refusal;
    std::vector<uint8_t> record(kMaxRecordSize);
    if (!LiveRecord(record.data())) return {NoData(request_, h_.address), "no record there"};
    const uint32_t size = GetU16(record.data());
    PutU16(record.data() + 2, 0);  // the size and a zero checksum read as the data length
    return {Reply(request_, h_.address, record.data(), size), std::to_string(size) + " bytes"};
  }

  Answer Step() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !Allowed(kReadAuthority, &refusal)) return refusal;
    const bool forward = h_.code == kNext || h_.code == kNextL;
    const bool wantsKey = h_.code == kNextL || h_.code == kPrevL || h_.replyMax >= kKeySize;
    KeyEntry found;
    const uint32_t match = std::min<uint32_t>(h_.match, kKeySize);
    if (!StepKey(db_, key, h_.address, forward, &found) || std::memcmp(found.key, key, match) != 0)
      return {NoData(request_, 0), KeyForLog(key) + " none"};
    const std::string log = KeyForLog(key) + " -> " + KeyForLog(found.key) + " at " + std::to_string(found.address);
    return {wantsKey ? KeyData(request_, found.address, found.key) : NoData(request_, found.address), log};
  }

  Answer Find() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !Allowed(kReadAuthority, &refusal)) return refusal;
    uint8_t terminated[kKeySize + 1] = {};
    std::memcpy(terminated, key, kKeySize);
    const uint32_t address = FirstEqual(db_, terminated);
    return {NoData(request_, address), KeyForLog(key) + " -> " + std::to_string(address)};
  }

  Answer Delete() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !Allowed(kDeleteAuthority, &refusal)) return refusal;
    std::vector<uint8_t> record(kMaxRecordSize);
    if (!LiveRecord(record.data()) || std::memcmp(record.data() + kKeyOffset, key, kKeySize) != 0)
      return {NoData(request_, 0), KeyForLog(key) + " refused: the record there has another key"};
    DeleteAtAddress(db_, h_.address);
    return {NoData(request_, h_.address), KeyForLog(key) + " deleted at " + std::to_string(h_.address)};
  }

  Answer Scan() {
    Answer refusal;
    const uint8_t* keys = Keys(kKeyPairPartSize, &refusal);
    if (keys == nullptr || !Allowed(kReadAuthority, &refusal)) return refusal;
    const std::vector<KeyEntry> entries = ScanKeys(db_, keys, keys + kKeySize, h_.address, kScanBatch);
    std::vector<uint8_t> part(4 + entries.size() * kScanEntrySize, 0);
    PutU32(part.data(), static_cast<uint32_t>(part.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      uint8_t* slot = part.data() + 4 + i * kScanEntrySize;
      std::memcpy(slot, entries[i].key, kKeySize);
      PutU32(slot + kKeySize, entries[i].address);
    }
    const uint32_t n = static_cast<uint32_t>(entries.size());
    return {Reply(request_, n, part.data(), static_cast<uint32_t>(part.size())),
            KeyForLog(keys) + " to " + KeyForLog(keys + kKeySize) + " from " + std::to_string(h_.address) + ": " +
                std::to_string(n) + " entries"};
  }

  Answer Prefix() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !Allowed(kReadAuthority, &refusal)) return refusal;
    KeyEntry found;
    // Nothing found leaves the caller's key as it was.
    if (!FirstWithPrefix(db_, key, &found)) return {KeyData(request_, 0, key), KeyForLog(key) + " none"};
    return {KeyData(request_, found.address, found.key),
            KeyForLog(key) + " -> " + KeyForLog(found.key) + " at " + std::to_string(found.address)};
  }

  Answer Acknowledge(uint32_t result) {
    Answer refusal;
    if (!Allowed(kReadAuthority, &refusal)) return refusal;
    return {NoData(request_, result), "acknowledged"};
  }

  Database& db_;
  const Session& session_;
  const uint8_t* request_;
  Header h_;
};

}  // namespace

const char* RecordRequestName(uint8_t code) {
  return code >= 1 && code <= 16 ? kNames[code - 1] : "?????????";
}

Answer AnswerRecordRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length) {
  if (length < kRecordHeaderSize + 4) return EmptyAnswer("refused: " + std::to_string(length) + " bytes");
  Header header;
  header.code = request[11];
  header.match = request[13];
  header.sequence = static_cast<int32_t>(GetU32(request + 14));
  header.address = GetU32(request + 18);
  header.replyMax = GetU32(request + 22);
  header.data = request + kRecordHeaderSize;
  header.dataLength = length - kRecordHeaderSize;
  std::lock_guard<std::mutex> hold(company.lock);
  Answer answer = Handler(company.db, session, request, header).Run();
  answer.log = std::string(RecordRequestName(header.code)) + " seq " + std::to_string(header.sequence) +
               " address " + std::to_string(header.address) + ": " + answer.log;
  return answer;
}
