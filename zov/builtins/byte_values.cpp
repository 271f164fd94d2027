// Byte-value builtins. Numbers are stored little-endian; a value shorter than the number it
// is read as counts its missing bytes as zeros.
#include "zov/builtins/byte_values.h"

#include <cstring>
#include <vector>

#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// Each builtin evaluates its operand, ends the run through Fail or ExecError when the type is
// wrong, and returns a newly made value. Integers and doubles pass through a 64-bit word:
// LittleEndianBytes takes it apart and LeadingWord puts it together, so the byte order does not
// depend on the machine.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// The first count bytes of a byte value, zero-filled beyond its end, as a little-endian word.
uint64_t LeadingWord(const ByteValue* bytes, int32_t count) {
  uint64_t word = 0;
  // Each byte is widened before the shift, because an int could not be shifted by 32 or more. The
  // bytes 01 02 give 1 + (2 << 8) = 513, and bytes past count are ignored.
  for (int32_t i = 0; i < count && i < bytes->length; i++) word |= uint64_t{bytes->data[i]} << (8 * i);
  return word;
}

RV LittleEndianBytes(uint64_t word, int32_t count) {
  // The buffer limits count to 8; the callers pass 4 and 8.
  uint8_t bytes[8];
  for (int32_t i = 0; i < count; i++) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
  return MakeByte(bytes, count);
}

int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

RV R2bNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "r2b requires ref");
  return LittleEndianBytes(static_cast<uint32_t>(IntegerOf(v)), 4);
}

RV B2rNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != BYTE_RV) Fail(operand, "b2r requires byte");
  // Narrowing to 32 bits and then to a signed type brings negative numbers back: FF FF FF FF reads
  // as -1, the value from which r2b makes those bytes.
  return MakeInteger(static_cast<int32_t>(static_cast<uint32_t>(LeadingWord(AsByte(v), 4))));
}

RV N2bNode(Operand* operand, Operand*) {
  double number = Argument<NUM_RV>(operand, "n2b");
  uint64_t bits;
  // The bit pattern is copied, not the number converted, so b2n restores exactly the same double.
  // 1.0 becomes six zero bytes followed by F0 3F.
  memcpy(&bits, &number, sizeof bits);
  return LittleEndianBytes(bits, 8);
}

RV B2nNode(Operand* operand, Operand*) {
  uint64_t bits = LeadingWord(Argument<BYTE_RV>(operand, "b2n"), 8);
  double number;
  memcpy(&number, &bits, sizeof number);
  return MakeNumeric(number);
}

// s2b and b2s copy out of their argument once the new value is made, which may collect:
// the argument is kept until then.
RV S2bNode(Operand* operand, Operand*) {
  RV v = Protect(ArgumentValue<STRING_RV>(operand, "s2b"));
  return Unprotect1(MakeByte(StringText(v), StringLength(v)));
}

RV B2sNode(Operand* operand, Operand*) {
  RV v = Protect(EvalOperand(operand));
  if (v->type == BYTE_RV)
    return Unprotect1(MakeStringN(reinterpret_cast<const char*>(AsByte(v)->data), AsByte(v)->length));
  if (v->type == FILEMAP_RV) {
    auto* map = static_cast<FileMapValue*>(v);
    // Without a view the length is taken as 0, whatever size says, so nothing is read through the
    // null pointer.
    return Unprotect1(MakeStringN(static_cast<const char*>(map->view), map->view ? static_cast<int32_t>(map->size) : 0));
  }
  Fail(operand, "b2s requires byte|file");
}

RV ByteNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "byte requires ref rv");
  // The sign must be tested before the cast below, where -1 would turn into an enormous size.
  if (IntegerOf(v) < 0) ExecError("%s line %d, byte of a negative count %d", operand->file, operand->line, IntegerOf(v));
  // The vector supplies the zeros for the new value and lives until MakeByte has returned.
  return MakeByte(std::vector<uint8_t>(static_cast<size_t>(IntegerOf(v))).data(), IntegerOf(v));
}

RV F2bNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != FILEMAP_RV) Fail(operand, "f2b requires filemap rv");
  auto* map = static_cast<FileMapValue*>(v);
  if (map->file == 0) Fail(operand, "f2b filemap rv has been closed");
  return MakeByte(map->view, map->view ? static_cast<int32_t>(map->size) : 0);
}

RV MemcpyNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2) Fail(operand, "memcpy expects a 2-tuple");
  RV first = ItemValue(v, 0);
  RV second = ItemValue(v, 1);
  if (first->type != BYTE_RV) Fail(operand, "memcpy requires byte as 1st arg");
  const void* tail;
  int32_t tailLength;
  if (second->type == BYTE_RV) {
    tail = AsByte(second)->data;
    tailLength = AsByte(second)->length;
  } else if (second->type == STRING_RV) {
    tail = StringText(second);
    tailLength = StringLength(second);
  } else {
    Fail(operand, "memcpy requires byte, byte|string");
  }
  // Despite the keyword, this joins the two values and changes neither. Both are copied into the
  // vector before MakeByte may collect, so they need no protection: 01 02 and "A" give 01 02 41.
  std::vector<uint8_t> joined(AsByte(first)->data, AsByte(first)->data + AsByte(first)->length);
  joined.insert(joined.end(), static_cast<const uint8_t*>(tail), static_cast<const uint8_t*>(tail) + tailLength);
  return MakeByte(joined.data(), static_cast<int32_t>(joined.size()));
}

RV Hex2bNode(Operand* operand, Operand*) {
  std::string_view text = Argument<STRING_RV>(operand, "hex2b");
  std::vector<uint8_t> bytes(text.size() / 2);
  // Two digits make one byte, high digit first, and an odd last digit is dropped: "1F3" gives the
  // single byte 31. Other characters count as 0 and are not rejected, so "4G" gives 64.
  for (size_t i = 0; i < bytes.size(); i++)
    bytes[i] = static_cast<uint8_t>(16 * HexDigit(text[2 * i]) + HexDigit(text[2 * i + 1]));
  return MakeByte(bytes.data(), static_cast<int32_t>(bytes.size()));
}
