// DDS record descriptions: a tuple of the record type (its first two characters are the
// key type) followed by (field name, field type, length) lines, with which scripts turn
// tuples into fixed-layout records and back. This is the packed form of the records
// exchanged with the action server: body fields follow each other without gaps. (The
// database builtins' aligned form lives with them, in zov/database/recordpacking.)
//
// Record layout: 0 u16 size, 2 u16 checksum, 4 entity (4 characters), 8 key type,
// 10 key text (50 bytes, the key fields), 60 body.
#pragma once
#include <cstdint>
#include <string>

#include "zov/core/tree.h"
#include "zov/core/value.h"

enum DdsFieldType : int32_t {
  kDdsKeyText = 1,  // string in the key text, blank-padded to the line's length
  kDdsText = 2,     // string in the body, blank-padded to the line's length
  kDdsInteger = 3,  // signed 32-bit
  kDdsDate = 4,     // the date's day number
  kDdsTime = 5,     // the time's seconds
  kDdsNumeric = 6,  // IEEE double
};

constexpr int32_t kDdsRecordCapacity = 8192;
constexpr int32_t kDdsKeyTextOffset = 10;
constexpr int32_t kDdsBodyOffset = 60;

// The DDS's key type: the first two characters of its first element, blank-padded. The
// caller has checked that the element is a string.
std::string DdsKeyType(RV dds);

// Fills the kDdsRecordCapacity-byte buffer from the tuple: blanks from offset
// 4, the entity, the DDS's key type, the key and body fields, the size field; the checksum
// field stays 0 for the writer of the record. Field lines without an element of the tuple
// get blanks or zeros. Errors end the run with texts that carry no file and line.
void MakeRec(RV tuple, RV dds, uint8_t* record, const uint8_t entity[4]);
// A new tuple of one value per field line; strings keep their full field width.
RV Rec2Tuple(const uint8_t* record, RV dds);
