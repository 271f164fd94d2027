// Record requests against the served database: each code checked for its data form and
// the connection's authority, then answered from the index and the record file.
#include "actionserver/recordrequests.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "actionserver/keywalks.h"
#include "actionserver/requestlog.h"
#include "common/nrvrequest.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

constexpr uint32_t kScanBatch = 512;
constexpr uint32_t kScanEntrySize = 64;
constexpr uint32_t kKeyPartSize = 4 + kKeySize;
constexpr uint32_t kKeyPairPartSize = 4 + 2 * kKeySize;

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
  std::vector<uint8_t> reply(kNrvHeaderSize + dataLength);
  std::memcpy(reply.data() + 4, request + 4, kNrvHeaderSize - 4);
  PutU32(reply.data(), static_cast<uint32_t>(reply.size()));
  PutU32(reply.data() + 18, result);
  std::memcpy(reply.data() + kNrvHeaderSize, dataPart, dataLength);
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

// The authority a request that changes the files needs, 0 for one that only reads.
int32_t ChangeAuthority(uint8_t code) {
  if (code == NRV_NEW || code == NRV_WRITE) return kWriteAuthority;
  return code == NRV_DEL ? kDeleteAuthority : 0;
}

// Answers one request. A request that changes the files gets the change it runs in; the
// others get none.
class Handler {
 public:
  Handler(Company& company, const Session& session, const uint8_t* request, const Header& header,
          DatabaseChange* change)
      : company_(company), db_(company.db), session_(session), request_(request), h_(header), change_(change) {}

  Answer Run() {
    switch (h_.code) {
      case NRV_NEW: return NewRecord();
      case NRV_WRITE: return WriteRecord();
      case NRV_READ: return ReadRecord();
      case NRV_NEXT: case NRV_PREV: case NRV_NEXTL: case NRV_PREVL: return Step();
      case NRV_FIND: return Find();
      case NRV_DEL: return Delete();
      case NRV_BSCAN: return Scan();
      case NRV_BCLEAR: return Acknowledge(0);
      case NRV_ZOVUPDATE: return Acknowledge(h_.address);
      case NRV_PREFIX: return Prefix();
      default: return {NoData(request_, 0), "refused: no such request code"};
    }
  }

 private:
  bool Allowed(int32_t needed, Answer* refusal) {
    if (session_.SignedOn() && session_.authority >= needed) return true;
    *refusal = {NoData(request_, 0), !session_.SignedOn() ? "refused: not signed on"
                                                          : "refused: authority " + std::to_string(session_.authority)};
    return false;
  }

  // Reads need a sign-on, but for the company record, which the client reads at start-up.
  bool ReadAllowed(const uint8_t* key, Answer* refusal) {
    return (!session_.SignedOn() && key != nullptr && IsCompanyKey(key)) || Allowed(kReadAuthority, refusal);
  }

  // A change needs the general level and what the company's write table asks for each
  // record it touches (the record replaced and the one stored).
  bool ChangeAllowed(int32_t general, const uint8_t* replaced, const uint8_t* stored, Answer* refusal) {
    int32_t needed = general;
    for (const uint8_t* record : {replaced, stored})
      if (record != nullptr) needed = std::max(needed, TableWriteAuthority(company_, session_.user, record));
    if (!Allowed(needed, refusal)) {
      refusal->log += " of " + std::to_string(needed) + " needed";
      return false;
    }
    return true;
  }

  Answer Refused(const std::string& why) { return {NoData(request_, 0), "refused: " + why}; }

  // A key part holds its length word (the key bytes plus 4) and the keys.
  const uint8_t* Keys(uint32_t partSize, Answer* refusal) {
    if (h_.dataLength != partSize || GetU32(h_.data) != partSize) {
      *refusal = Refused("key part of " + std::to_string(h_.dataLength) + " bytes");
      return nullptr;
    }
    return h_.data + 4;
  }

  // A record part is the record image, its size word equal to the part's length.
  bool RecordPart(std::vector<uint8_t>& record, Answer* refusal) {
    const uint32_t size = h_.dataLength >= 2 ? GetU16(h_.data) : 0;
    if (size != h_.dataLength || size < kMinRecordSize || size > kMaxRecordSize) {
      *refusal = Refused("record part of " + std::to_string(h_.dataLength) + " bytes with size word " +
                         std::to_string(size));
      return false;
    }
    record.assign(h_.data, h_.data + size);
    return true;
  }

  // The record at the request's address into buffer, deleted or not; false when no record
  // of the data lies there.
  bool RecordThere(uint8_t* buffer) {
    if (!AddressInData(company_, h_.address)) return false;
    std::string message;
    return ReadDataRecord(db_, buffer, kMaxRecordSize, h_.address, &message);
  }

  bool OwnUserRecord(const uint8_t* record) { return IsOwnUserRecord(company_, session_.user, record); }

  // Users sign on by the key and the authority of their User record. A write that would
  // change those (a new User record, a changed key or authority, a deleted User record) is
  // for a writer of authority 9, and never in the writer's own record. old is the record
  // replaced (null for a new record), stored what will be stored in its place.
  std::string SignOnFieldsRefusal(const uint8_t* old, const uint8_t* stored, uint32_t storedSize) {
    const bool oldUser = old != nullptr && IsUserRecord(company_, old);
    if (!oldUser && !IsUserRecord(company_, stored)) return "";
    const bool kept = old != nullptr && std::memcmp(old + kKeyOffset, stored + kKeyOffset, kKeySize) == 0 &&
                      StoredAuthority(old, GetU16(old)) == StoredAuthority(stored, storedSize);
    if (kept) return "";
    const bool own = (oldUser && OwnUserRecord(old)) || OwnUserRecord(stored);
    if (session_.authority >= kUserAdministrator && !own) return "";
    return "a user's key and authority are changed only by authority 9, in another user's record";
  }

  Answer NewRecord() {
    Answer refusal;
    std::vector<uint8_t> record;
    if (!Allowed(ChangeAuthority(NRV_NEW), &refusal) || !RecordPart(record, &refusal) ||
        !ChangeAllowed(ChangeAuthority(NRV_NEW), nullptr, record.data(), &refusal))
      return refusal;
    // A key type of 0 marks a deleted record: a new record must have a key.
    if (IsDeletedRecord(record.data())) return Refused("a new record's key type is 0");
    const std::string userRefusal = SignOnFieldsRefusal(nullptr, record.data(), static_cast<uint32_t>(record.size()));
    if (!userRefusal.empty()) return Refused(userRefusal);
    const uint32_t address = AppendInChange(db_, record.data(), static_cast<uint32_t>(record.size()));
    change_->Commit();
    return {NoData(request_, address), LoggedKey(record.data() + kKeyOffset) + " new at " + std::to_string(address)};
  }

  // The record is checked and replaced under one hold of the database lock, so no other
  // writer can change it in between.
  Answer WriteRecord() {
    Answer refusal;
    std::vector<uint8_t> record;
    if (!Allowed(ChangeAuthority(NRV_WRITE), &refusal) || !RecordPart(record, &refusal)) return refusal;
    std::vector<uint8_t> old(kMaxRecordSize);
    if (!RecordThere(old.data()) || IsDeletedRecord(old.data())) return Refused("no record there");
    const uint32_t size = static_cast<uint32_t>(record.size());
    const uint32_t storedSize = std::max(size, GetU16(old.data()));
    std::vector<uint8_t> stored(record);
    stored.resize(storedSize, 0);
    if (!ChangeAllowed(ChangeAuthority(NRV_WRITE), old.data(), stored.data(), &refusal)) return refusal;
    const std::string userRefusal = SignOnFieldsRefusal(old.data(), stored.data(), storedSize);
    if (!userRefusal.empty()) return Refused(userRefusal);
    const uint32_t address = ReplaceRecord(db_, h_.address, old.data(), record.data(), size);
    change_->Commit();
    return {NoData(request_, address), LoggedKey(record.data() + kKeyOffset) + " written at " + std::to_string(address)};
  }

  Answer ReadRecord() {
    Answer refusal;
    std::vector<uint8_t> record(kMaxRecordSize);
    const bool there = RecordThere(record.data());
    if (!ReadAllowed(there ? record.data() + kKeyOffset : nullptr, &refusal)) return refusal;
    if (!there) return {NoData(request_, h_.address), "no record there"};
    const uint32_t size = GetU16(record.data());
    PutU16(record.data() + 2, 0);  // the size and a zero checksum read as the data length
    return {Reply(request_, h_.address, record.data(), size), std::to_string(size) + " bytes"};
  }

  Answer Step() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !Allowed(kReadAuthority, &refusal)) return refusal;
    const bool forward = h_.code == NRV_NEXT || h_.code == NRV_NEXTL;
    const bool wantsKey = h_.code == NRV_NEXTL || h_.code == NRV_PREVL || h_.replyMax >= kKeySize;
    KeyEntry found;
    const uint32_t match = std::min<uint32_t>(h_.match, kKeySize);
    if (!StepKey(db_, key, h_.address, forward, &found) || std::memcmp(found.key, key, match) != 0)
      return {NoData(request_, 0), LoggedKey(key) + " none"};
    const std::string log = LoggedKey(key) + " -> " + LoggedKey(found.key) + " at " + std::to_string(found.address);
    return {wantsKey ? KeyData(request_, found.address, found.key) : NoData(request_, found.address), log};
  }

  Answer Find() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !ReadAllowed(key, &refusal)) return refusal;
    uint8_t terminated[kKeySize + 1] = {};
    std::memcpy(terminated, key, kKeySize);
    const uint32_t address = FirstEqualUnrecorded(db_, terminated);
    return {NoData(request_, address), LoggedKey(key) + " -> " + std::to_string(address)};
  }

  // Deletes the record with the key at the address. A record that a client's erase has
  // already marked deleted (written with key type 0) is deleted too.
  Answer Delete() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !Allowed(ChangeAuthority(NRV_DEL), &refusal)) return refusal;
    std::vector<uint8_t> old(kMaxRecordSize);
    const bool there = RecordThere(old.data());
    if (!there || (!IsDeletedRecord(old.data()) && std::memcmp(old.data() + kKeyOffset, key, kKeySize) != 0))
      return {NoData(request_, 0), LoggedKey(key) + " refused: the record there has another key"};
    if (!ChangeAllowed(ChangeAuthority(NRV_DEL), IsDeletedRecord(old.data()) ? nullptr : old.data(), nullptr, &refusal))
      return refusal;
    const uint32_t size = GetU16(old.data());
    std::vector<uint8_t> zeros(size, 0);
    const std::string userRefusal = SignOnFieldsRefusal(old.data(), zeros.data(), size);
    if (!userRefusal.empty()) return {NoData(request_, 0), LoggedKey(key) + " refused: " + userRefusal};
    ReplaceRecord(db_, h_.address, old.data(), zeros.data(), size);
    change_->Commit();
    return {NoData(request_, h_.address), LoggedKey(key) + " deleted at " + std::to_string(h_.address)};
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
            LoggedKey(keys) + " to " + LoggedKey(keys + kKeySize) + " from " + std::to_string(h_.address) + ": " +
                std::to_string(n) + " entries"};
  }

  Answer Prefix() {
    Answer refusal;
    const uint8_t* key = Keys(kKeyPartSize, &refusal);
    if (key == nullptr || !Allowed(kReadAuthority, &refusal)) return refusal;
    KeyEntry found;
    // Nothing found leaves the caller's key as it was.
    if (!FirstWithPrefix(db_, key, &found)) return {KeyData(request_, 0, key), LoggedKey(key) + " none"};
    return {KeyData(request_, found.address, found.key),
            LoggedKey(key) + " -> " + LoggedKey(found.key) + " at " + std::to_string(found.address)};
  }

  Answer Acknowledge(uint32_t result) {
    Answer refusal;
    if (!Allowed(kReadAuthority, &refusal)) return refusal;
    return {NoData(request_, result), "acknowledged"};
  }

  Company& company_;
  Database& db_;
  const Session& session_;
  const uint8_t* request_;
  Header h_;
  DatabaseChange* change_;
};

}  // namespace

bool IsRecordChange(const uint8_t* request, uint32_t length) {
  return length >= kNrvHeaderSize && ChangeAuthority(request[11]) > 0;
}

Answer AnswerRecordRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length) {
  if (length < kNrvHeaderSize + 4) return EmptyAnswer("refused: " + std::to_string(length) + " bytes");
  Header header;
  header.code = request[11];
  header.match = request[13];
  header.sequence = static_cast<int32_t>(GetU32(request + 14));
  header.address = GetU32(request + 18);
  header.replyMax = GetU32(request + 22);
  header.data = request + kNrvHeaderSize;
  header.dataLength = length - kNrvHeaderSize;
  // A change waits for the database lock without keeping reads waiting; the server's own
  // writers queue for it one at a time. Reads run beside each other and beside the wait.
  const int32_t changeAuthority = ChangeAuthority(header.code);
  Answer answer;
  try {
    if (changeAuthority > 0 && session.authority >= changeAuthority) {
      std::lock_guard<std::mutex> writing(company.writers);
      // The window closes after a change that fails has been rolled back.
      std::optional<ChangeWindow> window;
      DatabaseChange change(company.db);
      window.emplace(company);
      answer = Handler(company, session, request, header, &change).Run();
    } else {
      answer = ReadUnchanged(company, [&] { return Handler(company, session, request, header, nullptr).Run(); });
    }
  } catch (const dbfiles::Failure& failure) {
    // The database files failed this request (a change it began is rolled back): this
    // client gets the failure answer, every other one goes on being served.
    answer = {NoData(request, 0), "failed: " + FailureText(failure)};
  }
  answer.log = std::string(NrvRequestName(header.code)) + " seq " + std::to_string(header.sequence) +
               " address " + std::to_string(header.address) + ": " + answer.log;
  return answer;
}
