// The aligned record layout of the database builtins: a DDS (record type string followed
// by (name, type, length) lines) describes key fields from record offset 10 and body fields
// from offset 60, with integer, date, time and numeric fields at even offsets. Checks end
// the script with the builtin's messages, each naming the operand's file and line.
#pragma once
#include <cstdint>
#include <string>

#include "common/dbfiles/layout.h"
#include "zov/core/value.h"

struct Operand;

// The record buffer every builder and reader works in.
constexpr uint32_t kRecordCapacity = dbfiles::kMaxRecordSize;

// A DDS of at least two elements whose first is a string; orderMessage follows the
// "file line n, " prefix when the order is short.
void CheckDdsHead(RV dds, const Operand* operand, const char* orderMessage);

// Fills a zeroed record buffer from the values by the DDS: key bytes 4-59 blank, fields in
// their places. The length is the last field's end, at least the 60 bytes of header and key.
// A value of the wrong type for its field ends the script, or, with mismatchReported, is
// answered as the filled-in message (nothing else is then written). Answers "" otherwise.
std::string PackRecord(RV dds, RV values, const Operand* operand, uint8_t* record,
                       uint32_t& length, bool mismatchReported);

// The fields of a record read into a buffer of kRecordCapacity bytes, as a new tuple.
RV UnpackRecord(RV dds, const uint8_t* record, const Operand* operand);
