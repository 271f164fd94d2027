// Record definitions as read from the definitions file (records.def): type number, key
// type, name, size, key fields and body fields of every record type.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class FieldKind { Text, Int, Day, Real };

struct FieldDef {
  std::string name;
  uint32_t offset;
  FieldKind kind;
  uint32_t width;
};

struct RecordDef {
  int32_t type;
  std::string keyType;  // two characters
  std::string name;
  uint32_t size;
  std::vector<FieldDef> keys;    // text fields from record offset 10, in key order
  std::vector<FieldDef> fields;  // body fields
  std::vector<std::string> attributes;  // record attributes of the form file
};

// Parses the definitions text; on a fault answers an empty list and sets error to
// "line N: what is wrong".
std::vector<RecordDef> ParseRecordDefinitions(const std::string& text, std::string& error);

// The definitions built into the program from records.def.
const std::vector<RecordDef>& RecordDefinitions();
const RecordDef& RecordDefinition(const std::string& name);
