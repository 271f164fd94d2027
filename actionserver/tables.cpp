// The table files: one rule a line, words separated by blanks, '#' lines and blank lines
// ignored. A damaged table stops the server from starting rather than serving with a rule
// missing.
#include "actionserver/tables.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

std::string Upper(std::string text) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
  // behaviour is undefined.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Blanks separate the words of a rule, so a blank letter is written as "_". The output is left
// untouched when the word is not one character long.
bool Letter(const std::string& word, char* letter) {
  if (word.size() != 1) return false;
  *letter = word == "_" ? ' ' : word[0];
  return true;
}

bool Digit(const std::string& word, int32_t* digit) {
  if (word.size() != 1 || word[0] < '0' || word[0] > '9') return false;
  *digit = word[0] - '0';
  return true;
}

// Each rule line goes to parse, which answers "" or what is wrong with it.
using LineParser = std::function<std::string(std::istringstream& words, const std::string& first)>;

// Stops at the first faulty line; rules parsed before it stay in the tables.
std::string ReadTable(const std::string& path, const std::string& name, const LineParser& parse) {
  std::ifstream in(path);
  if (!in) return "";
  std::string line;
  // Skipped lines are counted too, so the number in a fault matches the line in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    const std::string fault = parse(words, first);
    if (!fault.empty()) return name + " line " + std::to_string(number) + ": " + fault;
  }
  return "";
}

// "AB DAK 1 _ Try again" gives status "DAK ", kind '1', second ' ' and message "Try again".
std::string ActionLine(CompanyTables& tables, std::istringstream& words, const std::string& name) {
  std::string status, kind, second;
  ActionRule rule;
  if (name.size() != 2 || !(words >> status >> kind >> second) || !Letter(kind, &rule.kind) ||
      !Letter(second, &rule.second))
    return "an action needs NAME STATUS KIND SECOND [MESSAGE]";
  if (status != "ACK" && status != "DAK" && status != "NAK") return "the status is ACK, DAK or NAK";
  rule.status = status + " ";
  // The message is the rest of the line, its inner blanks kept; with nothing left the read fails
  // and the message stays empty.
  std::getline(words >> std::ws, rule.message);
  // A later line for the same name replaces the earlier rule.
  tables.actions[name] = rule;
  return "";
}

std::string WriteAuthorityLine(CompanyTables& tables, std::istringstream& words, const std::string& keyType) {
  std::string word;
  int32_t digit = 0;
  // "own-user" is longer than two characters, so it cannot clash with a key type. Authorities run
  // from 0 to 9: "10" is refused.
  if (!(words >> word) || !Digit(word, &digit) || (keyType.size() != 2 && keyType != "own-user"))
    return "a rule needs KEYTYPE DIGIT or own-user DIGIT";
  if (keyType == "own-user") {
    tables.ownUserWriteAuthority = digit;
  } else {
    tables.writeAuthority[keyType] = digit;
  }
  return "";
}

std::string FieldLine(CompanyTables& tables, std::istringstream& words, const std::string& field) {
  std::string keyType;
  if (!(words >> keyType) || keyType.size() != 2 || field.size() > 32) return "a field needs NAME KEYTYPE";
  // Lookups must upper-case the field name in the same way to find it.
  tables.fieldKeyTypes[Upper(field)] = keyType;
  return "";
}

}  // namespace

std::string ReadCompanyTables(const std::string& folder, CompanyTables& tables) {
  using namespace std::placeholders;
  // std::bind copies its arguments; without std::ref the rules would land in a copy of the tables
  // and be lost.
  const std::pair<const char*, LineParser> files[] = {
      {"actions.txt", std::bind(ActionLine, std::ref(tables), _1, _2)},
      {"writeauthority.txt", std::bind(WriteAuthorityLine, std::ref(tables), _1, _2)},
      {"fieldrequests.txt", std::bind(FieldLine, std::ref(tables), _1, _2)},
  };
  for (const auto& [name, parse] : files) {
    const std::string fault = ReadTable(folder + "/" + name, name, parse);
    if (!fault.empty()) return fault;
  }
  return "";
}
