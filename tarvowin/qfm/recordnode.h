// The record node: one per record a state shows, holding the record's bytes as the action
// server stores them, its disk address and the fields that show it. The routines that make
// and fill nodes belong to the document engine; the record and key layer reads them.
#pragma once
#include <cstdint>

struct ConsCell;
struct LayoutField;

enum RecordNodeFlags : uint32_t {
  kNodeReadOnly = 0x1,
  kNodeLine = 0x2,
  kNodeUks = 0x4,
  kNodeMultiFieldKey = 0x8,
  kNodeWellFormed = 0x10,
  kNodeNameSearch = 0x20,
  kNodePayload = 0x40,
  kNodeAudit = 0x80,
  kNodeControl = 0x100,
  kNodeRelation = 0x200,
  kNodeDeletePutter = 0x400,
  kNodeZovUpdate = 0x800,
};

constexpr int32_t kKeySlots = 4;

struct RecordNode {
  uint8_t* record;                 // owned; at least size bytes, the RecordHeader first
  uint16_t size;                   // the record definition's length
  uint32_t address;                // 0 while the record is not on the server
  int32_t index;                   // among the nodes of one record statement, from 0
  RecordNode* next;                // the state's next node
  RecordNode* follows;             // the node made just before one of index above 0
  LayoutField* keySlots[kKeySlots];
  int32_t changed;                 // 1 when the bytes must be written back
  uint32_t flags;
  int32_t lastPage;
  ConsCell* fields;
};
