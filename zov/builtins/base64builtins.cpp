// Builtins around Base64 that mail scripts use: encoding and decoding, breaking an encoded
// text into lines, the whitespace test, and removing every occurrence of a part.
#include "zov/builtins/base64builtins.h"

#include <string>
#include <string_view>

#include "common/base64.h"
#include "common/memory.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/value.h"

namespace {

// Line length splitbase64 breaks at: CR LF goes before every run of this many characters.
constexpr int32_t kSplitRun = 74;

// The view borrows the value's own characters, so it may be used only while that value is kept
// alive. The length comes from StringLength, so a zero byte inside the text does not end it.
std::string_view TextOf(RV string) { return {StringText(string), static_cast<size_t>(StringLength(string))}; }

// Rests on the order of the type codes: a type placed between FILEMAP_RV and BMP_RV is accepted
// here and then read through AsByte.
bool IsByteLike(int32_t type) { return type >= FILEMAP_RV && type <= BMP_RV; }

RV StringOf(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

}  // namespace

RV IsWhitespaceNode(Operand* text, Operand*) {
  RV value = EvalOperand(text);
  if (value->type != STRING_RV || StringLength(value) != 1)
    ExecError("%s line %d, iswhitespace requires string of length 1", text->file, text->line);
  // The byte is read before MakeInteger makes the result, so the value needs no Protect. Codes 9
  // to 13 run from tab to carriage return: a line feed (10) gives 1, a no-break space (160) gives
  // 0.
  unsigned char c = static_cast<unsigned char>(StringText(value)[0]);
  return MakeInteger((c >= 9 && c <= 13) || c == ' ' ? 1 : 0);
}

RV DecodeBase64Node(Operand* text, Operand*) {
  RV value = Protect(EvalOperand(text));
  if (value->type != STRING_RV) ExecError("%s line %d, decodebase64 requires string", text->file, text->line);
  uint8_t* bytes = nullptr;
  int32_t count = Base64Decode(StringText(value), StringLength(value), &bytes);
  // MakeByte has to read the decoded buffer before Deallocate releases it. The single Unprotect1
  // on the way out matches the single Protect above.
  RV result = MakeByte(bytes, count);
  Deallocate(bytes);
  return Unprotect1(result);
}

RV EncodeBase64Node(Operand* operand, Operand*) {
  RV value = Protect(EvalOperand(operand));
  const uint8_t* bytes;
  int32_t length;
  if (value->type == STRING_RV) {
    bytes = reinterpret_cast<const uint8_t*>(StringText(value));
    length = StringLength(value);
  } else if (IsByteLike(value->type)) {
    bytes = AsByte(value)->data;
    length = AsByte(value)->length;
  } else {
    // Neither bytes nor length is set on this branch, so the code below relies on ExecError not
    // returning.
    ExecError("%s line %d, encodebase64 requires byte or string", operand->file, operand->line);
  }
  char* text = Base64Encode(bytes, length);
  RV result = MakeString(text);
  Deallocate(text);
  return Unprotect1(result);
}

RV SplitBase64Node(Operand* text, Operand*) {
  RV value = Protect(EvalOperand(text));
  if (value->type != STRING_RV) ExecError("%s line %d, splitbase64 requires string", text->file, text->line);
  std::string_view source = TextOf(value);
  std::string split;
  // Room for the text and one CR LF per started run: 150 characters start runs at 0, 74 and 148,
  // and 150 + 2 * 2 + 2 = 156 is just what they fill.
  split.reserve(source.size() + source.size() / kSplitRun * 2 + 2);
  for (size_t i = 0; i < source.size(); ++i) {
    // Position 0 counts too, so the result begins with CR LF and does not end with one; empty text
    // stays empty.
    if (i % kSplitRun == 0) split += "\r\n";
    split += source[i];
  }
  return Unprotect1(StringOf(split));
}

RV RemoveOccuranceNode(Operand* pair, Operand*) {
  RV value = Protect(EvalOperand(pair));
  if (value->type != TUPLE_RV || AsTuple(value)->order != 2)
    ExecError("%s line %d, removeoccurance requires tuple of order 2", pair->file, pair->line);
  RV text = ItemValue(value, 0);
  RV part = ItemValue(value, 1);
  if (text->type != STRING_RV || part->type != STRING_RV)
    ExecError("%s line %d, removeoccurance expects tuple of format (string_rv, string_rv)", pair->file, pair->line);
  std::string_view removed = TextOf(part);
  // An empty part would be found at position 0 for ever and erase nothing, so the loop below would
  // never end.
  if (removed.empty()) ExecError("%s line %d, removeoccurance 2nd arg is null string", pair->file, pair->line);
  std::string result(TextOf(text));
  // Each removal may join a new occurrence, so every search starts again from the front.
  for (size_t at; (at = result.find(removed)) != std::string::npos;) result.erase(at, removed.size());
  return Unprotect1(StringOf(result));
}
