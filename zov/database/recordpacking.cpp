// Building a record from a tuple by its DDS, and reading one back into a tuple.
#include "zov/database/recordpacking.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "common/dbfiles/layout.h"
#include "platform/base/bytes.h"
#include "zov/core/execerror.h"
#include "zov/core/tree.h"
#include "zov/database/session.h"
#include "zov/stores/dds.h"

using namespace platform::bytes;

namespace {

// Turns a tuple of values into record bytes and back, led by the lines of a DDS. PackRecord and
// UnpackRecord run the same loop: CheckLine validates a line, PlaceField moves a cursor to the
// field's place, then StoreValue or ReadValue handles the bytes. Because both directions share
// PlaceField, a record reads back with the DDS that wrote it. The cursor only moves forward, so
// the order of the lines decides the layout.
struct FieldLine {
  // Borrowed from the string in the DDS, so a FieldLine must not outlive it.
  const char* name;
  int32_t type;
  int32_t length;
};

FieldLine CheckLine(RV line, const Operand* operand) {
  if (line->type != TUPLE_RV || AsTuple(line)->order != 3) RefuseOperand(operand, "Line of DDS not a 3-tuple");
  RV name = ItemValue(line, 0);
  RV type = ItemValue(line, 1);
  RV length = ItemValue(line, 2);
  if (type->type != REF_RV) RefuseOperand(operand, "DDS line 2nd item must be ref");
  if (length->type != REF_RV) RefuseOperand(operand, "DDS line 3rd item must be ref");
  if (name->type != STRING_RV) RefuseOperand(operand, "DDS line 1st item, must be string");
  // The switches below send unlisted types to their default case, so they depend on this range
  // check.
  if (IntegerOf(type) < kDdsKeyText || IntegerOf(type) > kDdsNumeric) RefuseOperand(operand, "Undefined DDS field type");
  return {StringText(name), IntegerOf(type), IntegerOf(length)};
}

// Only text types take their width from the DDS; a numeric field is 8 bytes and the others 4,
// whatever length the line gives.
uint32_t FieldWidth(const FieldLine& field) {
  switch (field.type) {
    case kDdsKeyText:
    case kDdsText: return static_cast<uint32_t>(field.length);
    case kDdsNumeric: return 8;
    default: return 4;
  }
}

// Moves the cursor to the field's place and answers it; a field that would end past the
// record buffer (or has a negative length) ends the script.
uint32_t PlaceField(const FieldLine& field, uint32_t& cursor, const Operand* operand) {
  // The first field that is not key text jumps to the body: a 6-character code ends at 16, and the
  // name after it starts at 60.
  if (field.type != kDdsKeyText && cursor < dbfiles::kMinRecordSize) cursor = dbfiles::kMinRecordSize;
  // An 11-character name from 60 ends at 71, so the integer after it goes to 72.
  if (field.type >= kDdsInteger && cursor % 2 != 0) ++cursor;
  const bool negative = field.type <= kDdsText && field.length < 0;
  // The negative test comes first because the unsigned width of a negative length means nothing.
  // The cursor never passes the capacity, so the subtraction cannot wrap: 9000 characters at 60
  // exceed the 8132 left and are refused.
  if (negative || FieldWidth(field) > kRecordCapacity - cursor) {
    ExecError("%s line %d, DDS field %s does not fit in a record of %u bytes", operand->file,
              operand->line, field.name, kRecordCapacity);
  }
  const uint32_t place = cursor;
  cursor += FieldWidth(field);
  return place;
}

// Dates, times and integers share one 4-byte form in the record, but each field takes only its own
// value type.
int32_t ExpectedValueType(int32_t fieldType) {
  switch (fieldType) {
    case kDdsInteger: return REF_RV;
    case kDdsDate: return DATE_RV;
    case kDdsTime: return TIME_RV;
    case kDdsNumeric: return NUM_RV;
    default: return STRING_RV;
  }
}

const char* MismatchText(int32_t fieldType) {
  switch (fieldType) {
    case kDdsInteger: return "ref";
    case kDdsDate: return "date";
    case kDdsTime: return "time";
    case kDdsNumeric: return "num";
    default: return "string";
  }
}

void PutDouble(uint8_t* p, double value) {
  // The bit pattern is stored with its low half first; GetDouble joins the halves in the same
  // order.
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  PutU32(p, static_cast<uint32_t>(bits));
  PutU32(p + 4, static_cast<uint32_t>(bits >> 32));
}

double GetDouble(const uint8_t* p) {
  return std::bit_cast<double>(static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32));
}

void StoreValue(const FieldLine& field, RV value, uint8_t* place) {
  switch (field.type) {
    case kDdsKeyText:
    case kDdsText: {
      // Blanks go in first, so a missing or short value leaves the rest of the field blank.
      std::memset(place, ' ', static_cast<size_t>(field.length));
      if (value == nullptr) return;
      const char* text = StringText(value);
      const int32_t length = StringLength(value);
      // Text is cut at the field's width or at its first NUL: "LONGCODE" in six characters becomes
      // "LONGCO".
      for (int32_t i = 0; i < field.length && i < length && text[i] != 0; ++i) place[i] = static_cast<uint8_t>(text[i]);
      return;
    }
    case kDdsNumeric: PutDouble(place, value == nullptr ? 0.0 : NumericOf(value)); return;
    // Integer, date and time all land here; a missing value is stored as 0.
    default: PutU32(place, value == nullptr ? 0 : static_cast<uint32_t>(IntegerOf(value))); return;
  }
}

RV ReadValue(const FieldLine& field, const uint8_t* place) {
  switch (field.type) {
    case kDdsKeyText:
    case kDdsText: {
      // Text stops at a NUL, as in a tail zeroed by a shorter rewrite. Without one the whole width
      // is returned, trailing blanks included.
      const void* end = std::memchr(place, 0, static_cast<size_t>(field.length));
      const int32_t length = end == nullptr ? field.length : static_cast<int32_t>(static_cast<const uint8_t*>(end) - place);
      return MakeStringN(reinterpret_cast<const char*>(place), length);
    }
    case kDdsInteger: return MakeInteger(static_cast<int32_t>(GetU32(place)));
    case kDdsDate: return MakeDate(static_cast<int32_t>(GetU32(place)));
    case kDdsTime: return MakeTime(static_cast<int32_t>(GetU32(place)));
    default: return MakeNumeric(GetDouble(place));
  }
}

}  // namespace

void CheckDdsHead(RV dds, const Operand* operand, const char* orderMessage) {
  // The caller must already know that dds is a tuple; its order is read without a type test.
  if (AsTuple(dds)->order < 2) RefuseOperand(operand, orderMessage);
  if (ItemValue(dds, 0)->type != STRING_RV) RefuseOperand(operand, "DDS type not a string");
}

std::string PackRecord(RV dds, RV values, const Operand* operand, uint8_t* record,
                       uint32_t& length, bool mismatchReported) {
  // Offsets 4 to 9, for entity and key type, stay blank here; key text starts at 10.
  std::memset(record + dbfiles::kKeyOffset, ' ', dbfiles::kKeySize);
  uint32_t cursor = static_cast<uint32_t>(kDdsKeyTextOffset);
  const int32_t lines = AsTuple(dds)->order;
  const int32_t given = AsTuple(values)->order;
  // Item 0 is the record type, so line i takes value i - 1. Surplus values are ignored and missing
  // ones become null.
  for (int32_t i = 1; i < lines; ++i) {
    const FieldLine field = CheckLine(ItemValue(dds, i), operand);
    RV value = i - 1 < given ? ItemValue(values, i - 1) : nullptr;
    if (value != nullptr && value->type != ExpectedValueType(field.type)) {
      char message[512];
      std::snprintf(message, sizeof message, "%s line %d, Put %s - non %s", operand->file, operand->line,
                    field.name, MismatchText(field.type));
      // Earlier fields are already in the buffer and length is not set, so the caller must not use
      // the record.
      if (mismatchReported) return message;
      ExecError("%s", message);
    }
    StoreValue(field, value, record + PlaceField(field, cursor, operand));
  }
  // A DDS with just a 6-character key ends at 16 but still makes a record of 60 bytes.
  length = cursor < dbfiles::kMinRecordSize ? dbfiles::kMinRecordSize : cursor;
  return "";
}

RV UnpackRecord(RV dds, const uint8_t* record, const Operand* operand) {
  RV result = Protect(MakeTuple());
  uint32_t cursor = static_cast<uint32_t>(kDdsKeyTextOffset);
  const int32_t lines = AsTuple(dds)->order;
  for (int32_t i = 1; i < lines; ++i) {
    const FieldLine field = CheckLine(ItemValue(dds, i), operand);
    AppendValue(result, ReadValue(field, record + PlaceField(field, cursor, operand)));
  }
  return Unprotect1(result);
}
