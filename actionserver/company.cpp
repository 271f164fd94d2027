// Opening the served company and looking its users up.
#include "actionserver/company.h"

#include <algorithm>
#include <cstring>

#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {
// Position of the authority digit in a record image. A record therefore needs at least 75 bytes to
// hold one.
constexpr uint32_t kUserAuthorityOffset = 74;
constexpr uint32_t kUserRecordMinimum = kUserAuthorityOffset + 1;
constexpr char kUserKeyType[] = "08";
constexpr char kCompanyKeyType[] = "01";
}  // namespace

std::string OpenCompany(Company& company, const std::string& folder) {
  company.folder = folder;
  company.filesFolder = folder + "/files";
  company.usersFile = folder + "/actionserver.users";
  std::string failure = ReadCompanyTables(folder, company.tables);
  if (!failure.empty()) return failure;
  failure = OpenDatabase(company.db, folder);
  if (!failure.empty()) return failure;
  // The company record has a blank entity and key type "01"; its key fields begin with
  // the company code, whose first four characters are the entity of every other record.
  uint8_t from[kKeySize + 1];
  uint8_t to[kKeySize + 1];
  MakeKey(company.db, from, kCompanyKeyType, "");
  std::memcpy(to, from, sizeof to);
  // Keys compare as signed bytes, so 0x7f is the highest. Filling the text part of the upper key
  // with it makes the range take in every key of blank entity and type "01", whatever the company
  // code.
  std::memset(to + 6, 0x7f, kKeyTextSize);
  bool found = false;
  MapRange(company.db, from, to, false, [&](const uint8_t* key, uint32_t address) {
    if (!found) {
      std::memcpy(company.entity, key + 6, 4);
      found = true;
      to[0] = 0x80;  // the lowest byte: the walk ends here
    }
    return address;
  });
  if (!found) return "no company record (key type 01) in " + folder;
  return "";
}

// The buffer must hold kKeySize + 1 bytes, since a zero is stored after the key. A short code is
// padded with blanks and a long one is cut at kKeyTextSize.
void UserKey(const Company& company, const std::string& userCode, uint8_t* key) {
  std::memcpy(key, company.entity, 4);
  std::memcpy(key + 4, kUserKeyType, 2);
  std::memset(key + 6, ' ', kKeyTextSize);
  std::memcpy(key + 6, userCode.data(), std::min<size_t>(userCode.size(), kKeyTextSize));
  key[kKeySize] = 0;
}

int32_t UserAuthority(Company& company, const std::string& userCode) {
  uint8_t key[kKeySize + 1];
  UserKey(company, userCode, key);
  const uint32_t address = FirstEqualUnrecorded(company.db, key);
  if (address == 0) return -1;
  uint8_t record[kMaxRecordSize];
  std::string message;
  if (!ReadDataRecord(company.db, record, sizeof record, address, &message)) return -1;
  // The record's first two bytes give its size, which decides whether the digit is there at all.
  return StoredAuthority(record, GetU16(record));
}

// The cached end starts at 0, so the first lookup reads the admin record. With a cached end of
// 5000, address 4800 is accepted at once, while 5200 fetches the current end, stores it and is
// compared again.
bool AddressInData(Company& company, uint32_t address) {
  if (address < FirstRecordAddress(company.db.variant)) return false;
  if (address < company.dataEnd.load()) return true;
  uint8_t admin[kAdminSize];
  ReadAdminRecord(company.db, admin);
  const uint32_t end = DBasePointer(admin);
  company.dataEnd.store(end);
  return address < end;
}

bool IsUserRecord(const Company& company, const uint8_t* record) {
  return std::memcmp(record + kKeyOffset, company.entity, 4) == 0 &&
         std::memcmp(record + kKeyOffset + 4, kUserKeyType, 2) == 0;
}

int32_t StoredAuthority(const uint8_t* record, uint32_t size) {
  if (size < kUserRecordMinimum) return -1;
  const uint8_t digit = record[kUserAuthorityOffset];
  return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

bool IsCompanyKey(const uint8_t* key) {
  return std::memcmp(key, "    ", 4) == 0 && std::memcmp(key + 4, kCompanyKeyType, 2) == 0;
}

bool IsOwnUserRecord(const Company& company, const std::string& userCode, const uint8_t* record) {
  // Before sign-on the user code is empty. It would build a key with blank text, so it is turned
  // away before any comparison.
  if (userCode.empty()) return false;
  uint8_t own[kKeySize + 1];
  UserKey(company, userCode, own);
  return std::memcmp(record + kKeyOffset, own, kKeySize) == 0;
}

int32_t TableWriteAuthority(const Company& company, const std::string& userCode, const uint8_t* record) {
  // This comes before the table lookup because a user's own record also has key type "08" and
  // would otherwise fall under the rule for that type.
  if (IsOwnUserRecord(company, userCode, record)) return company.tables.ownUserWriteAuthority;
  const auto rule = company.tables.writeAuthority.find(std::string(reinterpret_cast<const char*>(record) + 8, 2));
  return rule == company.tables.writeAuthority.end() ? 0 : rule->second;
}
