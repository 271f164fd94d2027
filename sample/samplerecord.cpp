// Filling a record's fields by their definitions, as the stored layout wants them:
// texts blank-padded, integers and day numbers as little-endian 32-bit words, reals as
// little-endian 64-bit doubles.
#include "sample/samplerecord.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/dbfiles/layout.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

// Builds the bytes of one record from its definition: the constructor lays down zeros, blanks and
// the key type, and each Set call finds its field by name and writes at that field's offset.
// Numbers not set stay zero and texts not set stay blank. The entity part of the key is left blank
// here for the caller to fill.
SampleRecord::SampleRecord(const std::string& recordName)
    : definition_(&RecordDefinition(recordName)), bytes_(definition_->size, 0) {
  // Blanks the whole key first, since the key type copied next lies inside it.
  std::memset(bytes_.data() + dbfiles::kKeyOffset, ' ', dbfiles::kKeySize);
  std::memcpy(bytes_.data() + 8, definition_->keyType.data(), 2);
  for (const FieldDef& f : definition_->fields) {
    if (f.kind == FieldKind::Text) std::memset(bytes_.data() + f.offset, ' ', f.width);
  }
}

const FieldDef& SampleRecord::Field(const std::string& name, bool text) const {
  for (const auto* list : {&definition_->keys, &definition_->fields}) {
    for (const FieldDef& f : *list) {
      // The flag only parts text from numbers, so callers pass int32_t for int and day fields and
      // a double for real ones.
      if (f.name == name && (f.kind == FieldKind::Text) == text) return f;
    }
  }
  std::fprintf(stderr, "record %s has no %s field %s\n", definition_->name.c_str(), text ? "text" : "number",
               name.c_str());
  std::exit(1);
}

SampleRecord& SampleRecord::Set(const std::string& field, const std::string& text) {
  const FieldDef& f = Field(field, true);
  // Blanking first clears the rest of a longer earlier text; a text wider than the field is cut to
  // its width.
  std::memset(bytes_.data() + f.offset, ' ', f.width);
  std::memcpy(bytes_.data() + f.offset, text.data(), std::min<size_t>(text.size(), f.width));
  return *this;
}

SampleRecord& SampleRecord::Set(const std::string& field, int32_t value) {
  const FieldDef& f = Field(field, false);
  PutU32(bytes_.data() + f.offset, static_cast<uint32_t>(value));
  return *this;
}

SampleRecord& SampleRecord::Set(const std::string& field, double value) {
  const FieldDef& f = Field(field, false);
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  // The low word goes first, which with little-endian words gives a little-endian double.
  PutU32(bytes_.data() + f.offset, static_cast<uint32_t>(bits));
  PutU32(bytes_.data() + f.offset + 4, static_cast<uint32_t>(bits >> 32));
  return *this;
}

std::string SampleRecord::KeyText() const {
  return std::string(reinterpret_cast<const char*>(bytes_.data()) + 10, dbfiles::kKeyTextSize);
}
