// Reading the record definitions file and checking that every field lies inside its
// record, key fields fit the 50 key characters and no two fields overlap.
#include "sample/recorddefs.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/dbfiles/layout.h"

// Turns the definitions text into a list of records, line by line, and hands that list out by
// name. ParseRecordDefinitions keeps the last record of its list open while key and field lines
// add to it, and closes it through FinishRecord when the next record line or the end of the text
// comes. RecordDefinitions parses the built-in text once, on first use, and RecordDefinition
// searches that shared list. Both end the program on failure, so their callers have no error to
// handle.
extern const char kRecordDefinitionsText[];

namespace {

// The record attributes of the form language that the definitions may give a record.
bool IsRecordAttribute(const std::string& word) {
  for (const char* attribute : {"readonly", "uks", "wellformed", "namesearch", "payload", "audit", "control",
                                "relation", "zovupdate", "deleteputter"}) {
    if (word == attribute) return true;
  }
  return false;
}

// For text the width stays as the caller read it; the other kinds overwrite it with their fixed
// size, which the caller then compares with the declared one.
bool KindOf(const std::string& word, FieldKind& kind, uint32_t& width) {
  if (word == "text") kind = FieldKind::Text;
  else if (word == "int") kind = FieldKind::Int, width = 4;
  else if (word == "day") kind = FieldKind::Day, width = 4;
  else if (word == "real") kind = FieldKind::Real, width = 8;
  else return false;
  return true;
}

// Two fields of a record never share bytes or a name (the form file names each one).
std::string LayoutFault(const RecordDef& record) {
  std::vector<const FieldDef*> all;
  for (const FieldDef& f : record.keys) all.push_back(&f);
  for (const FieldDef& f : record.fields) all.push_back(&f);
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = i + 1; j < all.size(); ++j) {
      const FieldDef& a = *all[i];
      const FieldDef& b = *all[j];
      if (a.name == b.name) return record.name + " has two fields named " + a.name;
      // Fields that only touch pass: 60 to 63 beside 64 to 67 fails on 64 < 64. A at 60 with width
      // 10 and B at 64 with width 4 overlap, since 60 < 68 and 64 < 70.
      if (a.offset < b.offset + b.width && b.offset < a.offset + a.width) {
        return record.name + " fields " + a.name + " and " + b.name + " overlap";
      }
    }
  }
  return "";
}

// Completes the record just read: one without key lines has the whole key area as its key.
std::string FinishRecord(RecordDef& record) {
  // This comes before the layout check so that a body field also named Key is caught.
  if (record.keys.empty()) record.keys.push_back({"Key", 10, FieldKind::Text, dbfiles::kKeyTextSize});
  return LayoutFault(record);
}

}  // namespace

std::vector<RecordDef> ParseRecordDefinitions(const std::string& text, std::string& error) {
  std::vector<RecordDef> records;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Captures number by reference, so the message carries the line being read at the moment of the
  // call.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return std::vector<RecordDef>{};
  };
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "record") {
      RecordDef record{};
      if (!(words >> record.type >> record.name >> record.size)) return fail("record needs TYPE NAME SIZE");
      for (std::string attribute; words >> attribute;) {
        if (!IsRecordAttribute(attribute)) return fail("unknown record attribute " + attribute);
        record.attributes.push_back(attribute);
      }
      // Key types are two characters: 100 is AA and 231 is FB, which makes 775 ZZ, the last pair
      // of letters.
      if (record.type < 1 || record.type > 775) return fail("record type out of range");
      if (record.size < dbfiles::kMinRecordSize || record.size > dbfiles::kMaxRecordSize) {
        return fail("record size out of range");
      }
      record.keyType = dbfiles::KeyTypeCode(record.type);
      // The previous record is closed only here, so a layout fault carries this line's number
      // while its text names the previous record.
      if (!records.empty()) {
        const std::string fault = FinishRecord(records.back());
        if (!fault.empty()) return fail(fault);
      }
      records.push_back(record);
      continue;
    }
    if (records.empty()) return fail("field before the first record");
    RecordDef& record = records.back();
    FieldDef field{};
    if (word == "key") {
      if (!(words >> field.name >> field.width)) return fail("key needs NAME WIDTH");
      field.kind = FieldKind::Text;
      // Key fields lie end to end from offset 10. Widths 30 and 21 start at 10 and 40, and 40 + 21
      // = 61 runs past the 60 bytes in front of the body.
      field.offset = record.keys.empty() ? 10 : record.keys.back().offset + record.keys.back().width;
      if (field.offset + field.width > dbfiles::kMinRecordSize) return fail("key fields longer than 50 characters");
      record.keys.push_back(field);
    } else if (word == "field") {
      std::string kind;
      if (!(words >> field.name >> field.offset >> kind >> field.width)) {
        return fail("field needs NAME OFFSET KIND WIDTH");
      }
      const uint32_t declared = field.width;
      // KindOf has replaced the width by now, so "int 8" fails as 8 against 4.
      if (!KindOf(kind, field.kind, field.width) || declared != field.width) return fail("bad kind or width");
      if (field.offset < dbfiles::kMinRecordSize || field.offset + field.width > record.size) {
        return fail("field " + field.name + " outside the record body");
      }
      record.fields.push_back(field);
    } else {
      return fail("unknown word " + word);
    }
  }
  // The last record has no following record line to close it.
  if (!records.empty()) {
    const std::string fault = FinishRecord(records.back());
    if (!fault.empty()) return fail(fault);
  }
  return records;
}

const std::vector<RecordDef>& RecordDefinitions() {
  static const std::vector<RecordDef> definitions = [] {
    std::string error;
    std::vector<RecordDef> parsed = ParseRecordDefinitions(kRecordDefinitionsText, error);
    // A successful parse leaves error alone, so the empty list is the sign of failure.
    if (parsed.empty()) {
      std::fprintf(stderr, "records.def %s\n", error.c_str());
      std::exit(1);
    }
    return parsed;
  }();
  return definitions;
}

const RecordDef& RecordDefinition(const std::string& name) {
  for (const RecordDef& record : RecordDefinitions()) {
    if (record.name == name) return record;
  }
  std::fprintf(stderr, "records.def has no record %s\n", name.c_str());
  std::exit(1);
}
