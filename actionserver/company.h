// The company folder the server serves: its open database set, how requests that read it
// and requests that change it share it, its rules, and where the server's own files (users,
// downloads, scans, notes) live.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "actionserver/tables.h"
#include "actionserver/tickets.h"
#include "common/dbfiles/database.h"
#include "common/dbfiles/failure.h"

struct Company {
  std::string folder;
  // Files that "03" requests may fetch: the files folder beneath the company folder.
  std::string filesFolder;
  // The server's password file (never reachable through file requests).
  std::string usersFile;
  Database db;
  // Requests that change the company's files (the database, the run numbers, the notes)
  // hold this from before they wait for the database lock until their change is over: the
  // change's journal is theirs alone. The server stops only while holding it.
  std::mutex writers;
  // Reads take no lock (ReadUnchanged): while one of the server's changes writes, this count
  // is odd (ChangeWindow), and a read it overlapped runs again.
  std::atomic<uint64_t> changes{0};
  // The data's end pointer as last read. Records are only ever added at the end, so an
  // address below it needs no fresh look at the admin record.
  std::atomic<uint32_t> dataEnd{0};
  // Group and company of the company's records (the first four characters of its code).
  uint8_t entity[4] = {' ', ' ', ' ', ' '};
  CompanyTables tables;
  // The sign-on tickets of the connections served.
  SignOnTickets tickets;
};

// Opens the folder's database set and finds the company's entity; "" or the failure.
std::string OpenCompany(Company& company, const std::string& folder);

// The window in which one of the server's changes writes the database: from after it has
// the database lock until it is committed or rolled back. Reads that overlap it run again.
class ChangeWindow {
 public:
  explicit ChangeWindow(Company& company) : company_(company) { company_.changes.fetch_add(1); }
  ~ChangeWindow() {
    company_.changes.fetch_add(1);
    company_.changes.notify_all();
  }
  ChangeWindow(const ChangeWindow&) = delete;
  ChangeWindow& operator=(const ChangeWindow&) = delete;

 private:
  Company& company_;
};

// Runs read, which reads the database and changes nothing the server shares, until none of
// the server's changes overlapped it: answers what it answered, or throws the database
// failure it threw then. A read that finds a change writing waits for it to end; one that
// changes keep overlapping (a long search beside a busy writer) runs at last holding the
// writers off.
template <typename Read>
auto ReadUnchanged(Company& company, const Read& read) -> decltype(read()) {
  constexpr int kTriesBeside = 3;
  for (int tries = 0; tries < kTriesBeside; ++tries) {
    uint64_t before = company.changes.load();
    while (before % 2 != 0) {
      company.changes.wait(before);
      before = company.changes.load();
    }
    try {
      auto answer = read();
      if (company.changes.load() == before) return answer;
    } catch (const dbfiles::Failure&) {
      if (company.changes.load() == before) throw;
    }
  }
  std::lock_guard<std::mutex> hold(company.writers);
  return read();
}

// Whether an address lies among the data's records, from the cached end pointer, reading
// the admin record only for an address at or past it.
bool AddressInData(Company& company, uint32_t address);

// The authority a user needs to change the fields users sign on by: the key and the
// authority of a User record.
constexpr int32_t kUserAdministrator = 9;

// The stored authority of a user (the digit of its User record, key type "08"), or -1 when
// the company has no such user or the digit is not one. Run it inside ReadUnchanged.
int32_t UserAuthority(Company& company, const std::string& userCode);

// Whether a record image is one of the company's User records, whose key and authority
// users sign on by; and the authority it holds for a record of that size (-1 when the
// record is too short to hold one).
bool IsUserRecord(const Company& company, const uint8_t* record);
int32_t StoredAuthority(const uint8_t* record, uint32_t size);
// The key of the company's User record of a user code.
void UserKey(const Company& company, const std::string& userCode, uint8_t* key);
// Whether a record image is the User record of that user.
bool IsOwnUserRecord(const Company& company, const std::string& userCode, const uint8_t* record);

// The company record (blank entity, key type "01"): the one record a connection may read
// before it signs on.
bool IsCompanyKey(const uint8_t* key);

// The authority the company's write table asks of a writer of this record (by its key
// type; a user's own User record by the own-user rule), 0 when the table names none.
int32_t TableWriteAuthority(const Company& company, const std::string& userCode, const uint8_t* record);
