// One record being built from its definition: a zeroed buffer of the declared size whose
// key area and text fields start blank, filled field by field by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sample/recorddefs.h"

class SampleRecord {
 public:
  explicit SampleRecord(const std::string& recordName);

  SampleRecord& Set(const std::string& field, const std::string& text);
  SampleRecord& Set(const std::string& field, const char* text) { return Set(field, std::string(text)); }
  // Int and day fields.
  SampleRecord& Set(const std::string& field, int32_t value);
  SampleRecord& Set(const std::string& field, double value);

  const RecordDef& definition() const { return *definition_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  // The key text after entity and key type (50 characters).
  std::string KeyText() const;

 private:
  const FieldDef& Field(const std::string& name, bool text) const;

  const RecordDef* definition_;
  std::vector<uint8_t> bytes_;
};
