// The company's own rules that the server reads from the company folder when it starts:
// the actions the client's buttons ask for, the authority a write needs by record type,
// and which records complete which fields.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// One action's reply: status word, kind letter, second letter and message.
struct ActionRule {
  std::string status;  // four characters: "ACK ", "DAK " or "NAK "
  char kind = '0';
  char second = ' ';
  std::string message;
};

struct CompanyTables {
  std::map<std::string, ActionRule> actions;           // by two-character action name
  std::map<std::string, int32_t> writeAuthority;       // by two-character key type
  int32_t ownUserWriteAuthority = 0;                   // a user's own User record
  std::map<std::string, std::string> fieldKeyTypes;    // upper-cased field name -> key type
};

// Reads actions.txt, writeauthority.txt and fieldrequests.txt from the folder; a missing
// file is an empty table. "" or "FILE line N: what is wrong".
std::string ReadCompanyTables(const std::string& folder, CompanyTables& tables);
