// The company folder the server serves: its open database set, the one lock that orders
// every request's use of it, its rules, and where the server's own files (users, downloads,
// scans, notes) live.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "actionserver/tables.h"
#include "common/dbfiles/database.h"

struct Company {
  std::string folder;
  // Files that "03" requests may fetch: the files folder beneath the company folder.
  std::string filesFolder;
  // The server's password file (never reachable through file requests).
  std::string usersFile;
  Database db;
  // The database layer keeps no locks between threads: one request at a time uses it.
  std::mutex lock;
  // Requests that change the files hold this from before they wait for the database lock
  // until their change is over, so that they wait for it one at a time without holding
  // lock; the change's journal is theirs alone.
  std::mutex writers;
  // Group and company of the company's records (the first four characters of its code).
  uint8_t entity[4] = {' ', ' ', ' ', ' '};
  CompanyTables tables;
};

// Opens the folder's database set and finds the company's entity; "" or the failure.
std::string OpenCompany(Company& company, const std::string& folder);

// The authority a user needs to change the fields users sign on by: the key and the
// authority of a User record.
constexpr int32_t kUserAdministrator = 9;

// The stored authority of a user (the digit of its User record, key type "08"), or -1 when
// the company has no such user or the digit is not one. The caller holds the company lock.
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
