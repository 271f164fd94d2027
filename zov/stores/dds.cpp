// DDS record packing: the field lines' checks, the field encodings, and the packed walks
// over a record buffer.
#include "zov/stores/dds.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base/bytes.h"
#include "zov/core/execerror.h"

using namespace platform::bytes;

namespace {

// The name points into the DDS string and is not a copy, so the DDS must outlive the line.
struct DdsLine {
  const char* name;
  int32_t type;
  int32_t length;
};

// The texts of a field line's checks; each caller has its own wording.
struct LineTexts {
  const char* notTriple;
  const char* typeNotRef;
  const char* lengthNotRef;
  const char* nameNotString;
  const char* outsideRecord;  // %s: the field's name
};

constexpr LineTexts kMakeRecTexts = {
    "MakeRec line of DDS not a 3-tuple", "MakeRec DDS line 2nd item must be ref",
    "MakeRec DDS line 3rd item must be ref", "MakeRec DDS line 1st item, must be string",
    "MakeRec DDS field %s does not fit in the record"};
constexpr LineTexts kRec2TupleTexts = {
    "Rec2Tuple line of DDS not a 3-tuple", "Rec2Tuple DDS line 2nd item must be ref",
    "Rec2Tuple DDS line 3rd item must be ref", "Rec2Tuple DDS line 1st item, must be string",
    "Rec2Tuple DDS field %s does not fit in the record"};

// Ends the run; these texts carry no file and line.
[[noreturn]] void Fail(const std::string& text) { ExecError("%s", text.c_str()); }

// The first pass only measures and uses up its argument list, so the second pass needs the copy.
// The extra byte in the size lets the terminator land on the string's own.
std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  std::string text(static_cast<size_t>(vsnprintf(nullptr, 0, format, arguments)), '\0');
  vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  va_end(arguments);
  return text;
}

RV Item(RV tuple, int32_t index) { return ItemValue(tuple, index); }

// A line is (name, type, length). The type is range checked here, so the switches on it can let
// their default branch stand for the types they do not list.
DdsLine ReadLine(RV line, const LineTexts& texts) {
  if (line->type != TUPLE_RV || AsTuple(line)->order != 3) Fail(texts.notTriple);
  RV type = Item(line, 1);
  RV length = Item(line, 2);
  RV name = Item(line, 0);
  if (type->type != REF_RV) Fail(texts.typeNotRef);
  if (length->type != REF_RV) Fail(texts.lengthNotRef);
  if (name->type != STRING_RV) Fail(texts.nameNotString);
  if (IntegerOf(type) < kDdsKeyText || IntegerOf(type) > kDdsNumeric) Fail("Undefined DDS field type");
  return {StringText(name), IntegerOf(type), IntegerOf(length)};
}

// The stated length counts for text only: an integer line that says 2 still takes 4 bytes, and a
// numeric one takes 8.
int32_t Width(const DdsLine& line) {
  switch (line.type) {
    case kDdsKeyText:
    case kDdsText:
      return line.length;
    case kDdsNumeric:
      return 8;
    default:
      return 4;
  }
}

// A DDS may state any length: a field that would leave the record buffer ends the run.
void CheckFits(const DdsLine& line, int32_t offset, const LineTexts& texts) {
  // The width is compared with the room left instead of being added to the offset, because a
  // stated length near the int32 limit would overflow the sum. A field that ends exactly at the
  // capacity fits.
  int32_t width = Width(line);
  if (width < 0 || offset < 0 || width > kDdsRecordCapacity - offset)
    Fail(Format(texts.outsideRecord, line.name));
}

// The value type a field of this type takes.
int32_t ValueTypeOf(int32_t fieldType) {
  switch (fieldType) {
    case kDdsKeyText:
    case kDdsText:
      return STRING_RV;
    case kDdsInteger:
      return REF_RV;
    case kDdsDate:
      return DATE_RV;
    case kDdsTime:
      return TIME_RV;
    default:
      return NUM_RV;
  }
}

// Writes a field; without a value strings are blanks and numbers zero. A string is cut at
// its first zero byte and at the field's length.
void WriteField(uint8_t* record, int32_t offset, const DdsLine& line, RV value) {
  uint8_t* at = record + offset;
  switch (line.type) {
    case kDdsKeyText:
    case kDdsText: {
      // Blanks go in first and the text over them, so for length 5 "ab" becomes "ab" and three
      // blanks, while "abcdefg" becomes "abcde".
      memset(at, ' ', static_cast<size_t>(line.length));
      if (value != nullptr)
        memcpy(at, StringText(value), strnlen(StringText(value), static_cast<size_t>(std::min(line.length, StringLength(value)))));
      break;
    }
    case kDdsNumeric: {
      // The double's bit pattern is stored unchanged, low word first; ReadField joins the halves
      // in the same order.
      uint64_t bits = 0;
      if (value != nullptr) {
        double number = NumericOf(value);
        memcpy(&bits, &number, sizeof bits);
      }
      PutU32(at, static_cast<uint32_t>(bits));
      PutU32(at + 4, static_cast<uint32_t>(bits >> 32));
      break;
    }
    default:
      // Integers, dates and times share one form, the value's 32-bit integer; ReadField uses the
      // field type to tell them apart again.
      PutU32(at, value != nullptr ? static_cast<uint32_t>(IntegerOf(value)) : 0);
  }
}

RV ReadField(const uint8_t* record, int32_t offset, const DdsLine& line) {
  const uint8_t* at = record + offset;
  switch (line.type) {
    case kDdsKeyText:
    case kDdsText: {
      // Padding is kept: "ab" packed into a field of length 5 comes back as five characters.
      return MakeStringN(reinterpret_cast<const char*>(at), line.length);
    }
    case kDdsInteger:
      return MakeInteger(static_cast<int32_t>(GetU32(at)));
    case kDdsDate:
      return MakeDate(static_cast<int32_t>(GetU32(at)));
    case kDdsTime:
      return MakeTime(static_cast<int32_t>(GetU32(at)));
    default: {
      uint64_t bits = GetU32(at) | (static_cast<uint64_t>(GetU32(at + 4)) << 32);
      double number;
      memcpy(&number, &bits, sizeof number);
      return MakeNumeric(number);
    }
  }
}

// The field lines are the elements after the record type.
constexpr int32_t kFirstLine = 1;

// Types that no field can hold are refused first, then the type must match exactly: an integer is
// not widened for a numeric field.
void CheckPackedValue(RV value, int32_t fieldType) {
  int32_t type = value->type;
  if (type != NUM_RV && type != REF_RV && type != STRING_RV && type != DATE_RV && type != TIME_RV)
    Fail("Unsupported field type");
  if (type == ValueTypeOf(fieldType)) return;
  Fail(fieldType == kDdsKeyText ? "MakeRec DDS type and tuple type dont match"
                                         : "MakeRec DDS type and tuple dont dont match");
}

}  // namespace

// The answer has exactly two characters: "A" gains a blank, "ABC" becomes "AB" and an empty string
// gives two blanks. The first element must be a string, which both callers in this file need to
// check for themselves when they use it.
std::string DdsKeyType(RV dds) {
  RV type = Item(dds, 0);
  std::string keyType(StringText(type), strnlen(StringText(type), std::min(2, StringLength(type))));
  keyType.resize(2, ' ');
  return keyType;
}

// The record buffer must hold kDdsRecordCapacity bytes, since it is blanked up to that size
// whatever the DDS describes.
void MakeRec(RV tuple, RV dds, uint8_t* record, const uint8_t entity[4]) {
  if (tuple->type != TUPLE_RV || dds->type != TUPLE_RV || AsTuple(dds)->order < 1)
    Fail("MakeRec Argument non-tuple");
  if (AsTuple(tuple)->order > AsTuple(dds)->order) Fail("MakeRec order(t) is greater than dds format");
  // This has to come before the other writes, which lay the entity at bytes 4 to 7 and the key
  // type at 8 and 9. Bytes 0 and 1 wait until the body's end is known.
  memset(record + 4, ' ', kDdsRecordCapacity - 4);
  PutU16(record + 2, 0);
  memcpy(record + 4, entity, 4);
  if (Item(dds, 0)->type != STRING_RV) Fail("ValidateDDS DDS type is not a string");
  memcpy(record + 8, DdsKeyType(dds).data(), 2);

  int32_t keyCursor = kDdsKeyTextOffset;
  int32_t bodyCursor = kDdsBodyOffset;
  for (int32_t at = kFirstLine; at < TupleOrder(dds); at++) {
    DdsLine line = ReadLine(ElementValue(dds, at), kMakeRecTexts);
    RV value = nullptr;
    // A tuple may be shorter than the DDS: the fields without a value are still written, as blanks
    // or zeros, and still take their room.
    if (at - kFirstLine < TupleOrder(tuple)) {
      value = ElementValue(tuple, at - kFirstLine);
      CheckPackedValue(value, line.type);
    }
    // Key text and all other fields fill two separate areas, and the reference makes the advance
    // below move the right cursor. With lines of key text 3, integer and key text 2, the second
    // key text starts 3 bytes into the key area and the integer at the start of the body.
    int32_t& cursor = line.type == kDdsKeyText ? keyCursor : bodyCursor;
    CheckFits(line, cursor, kMakeRecTexts);
    WriteField(record, cursor, line, value);
    cursor += Width(line);
  }
  // The stored size is the offset just past the last body field, or kDdsBodyOffset when there is
  // none; key text does not count.
  PutU16(record, static_cast<uint16_t>(bodyCursor));
}

// The DDS alone decides what is read: the size in the record's first two bytes is not consulted,
// so the buffer must be readable as far as the DDS lines reach.
RV Rec2Tuple(const uint8_t* record, RV dds) {
  if (dds->type != TUPLE_RV || AsTuple(dds)->order < 1) Fail("Rec2Tuple Argument non-tuple");
  if (Item(dds, 0)->type != STRING_RV) Fail("ValidateDDS DDS type is not a string");
  Protect(dds);
  RV tuple = Protect(MakeTuple());
  int32_t cursor = kDdsKeyTextOffset;
  bool inBody = false;
  for (int32_t at = kFirstLine; at < TupleOrder(dds); at++) {
    DdsLine line = ReadLine(ElementValue(dds, at), kRec2TupleTexts);
    // The cursor jumps to the body once, at the first line that is not key text, and does not go
    // back, so key text lines are expected ahead of the others.
    if (!inBody && line.type != kDdsKeyText) {
      cursor = kDdsBodyOffset;
      inBody = true;
    }
    CheckFits(line, cursor, kRec2TupleTexts);
    AppendValue(tuple, ReadField(record, cursor, line));
    cursor += Width(line);
  }
  // Releases both the DDS and the tuple, which were protected because each field read allocates a
  // value.
  return Unprotect2(tuple);
}
