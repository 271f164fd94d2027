// Record layout: one running offset counter gives every field its offset, in source
// order. A record's key line starts at byte 10 (after the record's size and checksum words
// and its group, company and key type); the fields after it start at byte 60 or later. A
// ref or num field starts on an even offset; a group takes the sum of its members' sizes
// and ends where its last member ends.
#pragma once
#include <cstdint>

#include "tarvowin/qfm/identifiers.h"

// Field attribute bits the layout sets.
enum : uint32_t {
  kFieldInKey = 0x2,
  kFieldDate = 0x10,
  kFieldGroup = 0x20,
  kFieldTruth = 0x400,
  kRoutineTextParameter = 0x1000,
  kDefineConstant = 0x4000,
  kFieldTime = 0x4000000,
  kFieldColour = 0x40000000,
  // On a record whose key line is not one field at offset 10.
  kRecordKeyOfSeveralFields = 0x800,
};

// The counter, the key flag and the pending display flags back to 0.
void ResetRecordLayout();

// A record definition begins: a new record number and state, the name defined as a record,
// its fields at depth 1 from offset 10 with the key flag on.
void BeginRecord(QfmIdentifier* record, uint32_t attributes);
// The key line has been read: its fields are defined, and the fields after it start at 60.
void EndKeyLine();
void StartBodyFields();
// The record ends: its size is the counter, its field tree the depth-1 tree.
void EndRecord(QfmIdentifier* record);
// "reserve": a record number and a state that no record owns.
void ReserveRecord();

// The display flag (date, truth, time, colour) that the next defined fields take; 0
// clears it.
void SetPendingDisplayFlag(uint32_t flag);
// Gives an identifier still t_undef its kind, size, display size and decimals, the pending
// comment as its description, the pending display flags and the key flag, the counter as
// its offset (even for ref and num) and the record number; the counter moves on by the
// size. Any other identifier is the compile error "NAME redefined".
void DefineIdentifier(QfmIdentifier* identifier, int32_t kind, int32_t size, int32_t displaySize, int32_t decimals);
// Moves a group back over its members: its offset, and the counter, go back by its size.
void PlaceGroup(QfmIdentifier* group);
// Appends the field's node (t_field identifier) to the record's field list.
void NewNode(QfmIdentifier* field);
