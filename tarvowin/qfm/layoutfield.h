// The layout field: one per field a state's document shows, at its place on the page, with
// the text or value it shows. The routines that make and lay fields out belong to the
// document engine; the field helpers and the record layer read them.
#pragma once
#include <cstdint>

struct ConsCell;
struct RecordNode;

// LayoutField flags: the kind of value a field shows.
enum LayoutFieldFlags : uint32_t {
  kFieldText = 0x1,
  kFieldKey = 0x2,
  kFieldReal = 0x4,
  kFieldInteger = 0x400,
};

struct LayoutField {
  LayoutField* next;
  int32_t x, y;                  // twids
  int32_t width, height;         // twids; the far corner of lines, rectangles and 3D views
  char* text;                    // length blank-padded bytes, no terminator
  char* name;
  int32_t length;                // characters; the pen width of lines and rectangles
  uint32_t flags, flags2, flags3;
  uint32_t foreColour, backColour;
  RecordNode* recordNode;
  uint8_t decimals;
  uint8_t across;
  void* value;                   // the double or 32-bit integer a value field shows
  ConsCell* face;
  float points;
  uint8_t fontWidth;
  ConsCell* dependeesFirst;
  ConsCell* dependeesLast;
  ConsCell* expression;
  LayoutField* chainPrevious;
  LayoutField* chainNext;
  ConsCell* colourExpression;
  uint16_t labelWidth;           // twids
};
