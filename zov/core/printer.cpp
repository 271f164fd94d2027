// The value printer. Nested values are walked with an explicit stack, so deep nesting
// cannot exhaust the native stack.
#include "zov/core/printer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/bufstream.h"
#include "zov/core/dates.h"
#include "zov/core/output.h"

namespace {

// Prints a value of any type as text through the output target. PrintShownValue keeps a last-in,
// first-out work list; PrintOne writes what can be written at once and pushes the contents of
// containers, and PushCamNode does the same for tree nodes. Whatever is to appear first must
// therefore be pushed last. This table holds printers registered for types that PrintOne's switch
// has no case for, indexed by type and null until set.
ValuePrinter valuePrinters[ARRAY_RV + 1];

// The kind tells what item points to: a value, a zero-terminated text or a tree node. Only the
// pointer is kept, so a pushed text must outlive its turn; the ones pushed here are literals.
struct PrintWork {
  enum Kind { kValue, kText, kCamNode } kind;
  const void* item;
};

void WriteHexDump(const uint8_t* bytes, int32_t length) {
  char line[128];
  int32_t offset = 0;
  // The body runs at least once, so an empty value still prints one line with offset 0000.
  do {
    int32_t count = length - offset < 16 ? length - offset : 16;
    char hex[64] = "";
    char chars[20] = "";
    for (int32_t i = 0; i < count; i++) {
      uint8_t b = bytes[offset + i];
      // Each byte takes three characters, and the next one overwrites the closing zero. A full row
      // is 48 characters, which is the width the last row is padded to: for 20 bytes, the second
      // row has 12 characters of hex and 36 spaces before its text.
      snprintf(hex + 3 * i, sizeof hex - 3 * i, "%02X ", b);
      chars[i] = (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
    }
    chars[count] = 0;
    bool last = offset + 16 >= length;
    int n = last ? snprintf(line, sizeof line, "%04d %-48s%s\r\n", offset, hex, chars)
                 : snprintf(line, sizeof line, "%04d %s%s\r\n", offset, hex, chars);
    WriteOutput(line, n);
    offset += 16;
  } while (offset < length);
}

// Each line is written separately with its line feed, because remote output looks only at the end
// of a text to move the position. "a\nb" becomes "a\n" and "b"; an empty string writes nothing.
void WriteStringLines(RV value) {
  const char* text = StringText(value);
  int32_t length = StringLength(value);
  int32_t start = 0;
  for (int32_t i = 0; i < length; i++) {
    if (text[i] == '\n') {
      WriteOutput(text + start, i + 1 - start);
      start = i + 1;
    }
  }
  if (start < length) WriteOutput(text + start, length - start);
}

void PushText(std::vector<PrintWork>& work, const char* text) { work.push_back({PrintWork::kText, text}); }

// Prints one value, pushing what it contains (in reverse) for later.
void PrintOne(RV value, std::vector<PrintWork>& work) {
  char text[64];
  switch (value->type) {
    case NUM_RV:
      snprintf(text, sizeof text, "%f", NumericOf(value));
      WriteOutputText(text);
      return;
    case REF_RV:
      snprintf(text, sizeof text, "%d", IntegerOf(value));
      WriteOutputText(text);
      return;
    case I64_RV:
      snprintf(text, sizeof text, "%" PRId64, Integer64Of(value));
      WriteOutputText(text);
      return;
    case STRING_RV:
      WriteStringLines(value);
      return;
    case TUPLE_RV: {
      WriteOutputText("(");
      PushText(work, ")");
      // Walks backwards so that the first element ends on top. For two elements the pushes are
      // ")", second, " ", ",", first, which print as "(first, second)".
      for (int32_t i = TupleOrder(value); i-- > 0;) {
        work.push_back({PrintWork::kValue, ElementValue(value, i)});
        if (i > 0) {
          PushText(work, " ");
          PushText(work, ",");
        }
      }
      return;
    }
    case LAMBDA_RV: WriteOutputText("$lambda$"); return;
    case LV_RV:
      WriteOutputText("$lv(");
      PushText(work, ")");
      // A null held value is skipped by the loop in PrintShownValue, leaving "$lv()".
      work.push_back({PrintWork::kValue, AsLv(value)->held});
      return;
    case DUMMY_RV:
    case MENU_RV: return;
    case PRIMITIVE_RV: WriteOutputText("$prim$"); return;
    case RES_RV: WriteOutputText("$res$"); return;
    case DATE_RV: WriteOutputText(FormatDate(IntegerOf(value)).c_str()); return;
    case TIME_RV: {
      int32_t s = IntegerOf(value);
      int32_t hours = s / 3600;
      // For 3725 seconds hours is 1, the minutes are 62 - 60 = 2 and the seconds 5, giving
      // 01:02:05.
      snprintf(text, sizeof text, "%02d:%02d:%02d", hours, s / 60 - hours * 60, s % 60);
      WriteOutputText(text);
      return;
    }
    case FILE_RV:
      WriteOutputText("$file ");
      WriteOutputText(static_cast<FileValue*>(value)->stream->name);
      WriteOutputText("$");
      return;
    case FILEMAP_RV: WriteOutputText("$filemap$"); return;
    case BYTE_RV:
    case SHAREDMEMORY_RV: {
      ByteValue* bytes = AsByte(value);
      if (OutputIsFile())
        WriteOutput(reinterpret_cast<const char*>(bytes->data), bytes->length);
      else
        WriteHexDump(bytes->data, bytes->length);
      return;
    }
    case PIPE_RV: WriteOutputText("$ pipe $"); return;
    case ZIP_RV: WriteOutputText("$ zip $"); return;
    case UNDEF_RV: WriteOutputText("$undef$"); return;
    case SSL_RV: WriteOutputText("$ ssl $"); return;
    case B64TREE_RV: WriteOutputText("$ b64tree $"); return;
    case CAM_RV:
      if (CamNode* root = static_cast<CamValue*>(value)->root) work.push_back({PrintWork::kCamNode, root});
      return;
    case ARRAY_RV: {
      ArrayValue* array = AsArray(value);
      Lv* slots = ArraySlots(array);
      WriteOutputText("[");
      PushText(work, "]");
      for (int32_t i = array->count; i-- > 0;) {
        // The separator depends on the position, not on the slot being filled, so an empty middle
        // slot still shows: "[1, , 3]".
        if (i < array->count - 1) PushText(work, ", ");
        if (slots[i]) work.push_back({PrintWork::kValue, slots[i]});
      }
      return;
    }
    default:
      // The range is checked before the type is used as an index; a type without a registered
      // printer prints as "$$$".
      if (value->type >= 1 && value->type <= ARRAY_RV && valuePrinters[value->type])
        valuePrinters[value->type](value);
      else
        WriteOutputText("$$$");
      return;
  }
}

// In key order: the left subtree, the entry, then the right subtree.
void PushCamNode(const CamNode* node, std::vector<PrintWork>& work) {
  if (node->second) work.push_back({PrintWork::kCamNode, node->second});
  PushText(work, "\r\n");
  work.push_back({PrintWork::kValue, node->data});
  PushText(work, ": ");
  work.push_back({PrintWork::kValue, node->key});
  if (node->first) work.push_back({PrintWork::kCamNode, node->first});
}

}  // namespace

// The type is used as an index unchecked, so it must not exceed ARRAY_RV. A printer set for a type
// with its own case in PrintOne is not called.
void SetValuePrinter(int32_t type, ValuePrinter printer) { valuePrinters[type] = printer; }

void PrintShownValue(RV value) {
  // Printing into a tuple makes values, so a collection may run while the value is printed.
  bool collecting = OutputTuple() != nullptr;
  // The work list holds bare pointers the collector does not know of; protecting the outermost
  // value keeps what it contains alive. The flag is remembered so that Protect and Pop stay
  // paired.
  if (collecting) Protect(value);
  std::vector<PrintWork> work;
  work.push_back({PrintWork::kValue, value});
  while (!work.empty()) {
    PrintWork next = work.back();
    work.pop_back();
    switch (next.kind) {
      case PrintWork::kText: WriteOutputText(static_cast<const char*>(next.item)); break;
      case PrintWork::kCamNode: PushCamNode(static_cast<const CamNode*>(next.item), work); break;
      case PrintWork::kValue:
        if (next.item) PrintOne(static_cast<RV>(const_cast<void*>(next.item)), work);
        break;
    }
  }
  if (collecting) Pop();
}
