// Rich text into tuples: each group is a tuple of its text runs, its control words (strings
// beginning with a backslash) and its nested groups, in order. Hex escapes are resolved
// before the groups are read, so an escaped brace or backslash can still open a group.
#include "zov/builtins/rtf_parser.h"

#include <cctype>
#include <string>

#include "zov/builtins/reader_input.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

constexpr size_t kRtfTextLimit = 100000;
constexpr size_t kRtfWordLimit = 126;

// The text with every backslash, apostrophe and two hex digits replaced by that byte.
std::string ResolveHexEscapes(const char* text, size_t length) {
  std::string copy;
  copy.reserve(length);
  for (size_t i = 0; i < length; i++) {
    if (text[i] == '\\' && i + 3 < length && text[i + 1] == '\'') {
      const char digits[3] = {text[i + 2], text[i + 3], 0};
      copy += static_cast<char>(HexToInt(digits));
      i += 3;
    } else {
      copy += text[i];
    }
  }
  return copy;
}

class RtfParser {
 public:
  explicit RtfParser(std::string text) : text_(std::move(text)) {}

  // The contents of the outermost group, or the empty tuple when the text does not start
  // with one or nests too deeply.
  RV Parse() {
    RV result = Protect(MakeTuple());
    if (text_.empty() || text_[0] != '{') return Unprotect1(result);
    position_ = 1;
    Group(result);
    return Unprotect1(too_deep_ ? MakeTuple() : result);
  }

 private:
  void Group(RV tuple) {
    if (++depth_ > kRtfNestingLimit) too_deep_ = true;
    LimitedText run(kRtfTextLimit);
    LimitedText word(kRtfWordLimit);
    bool in_word = false;
    while (!too_deep_ && position_ < text_.size()) {
      char c = text_[position_];
      if (in_word) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
          word.Add(c);
          position_++;
          continue;
        }
        AppendValue(tuple, StringValue(word.Text()));
        in_word = false;
        if (c == ' ') {
          position_++;
          continue;
        }
      }
      position_++;
      if (c == '\r' || c == '\n') continue;
      if (c == '\\' && position_ < text_.size() && text_[position_] == '\\') {
        run.Add('\\');
        position_++;
      } else if (c == '\\') {
        AppendRun(tuple, run);
        word.Clear();
        word.Add('\\');
        in_word = true;
      } else if (c == '{') {
        AppendRun(tuple, run);
        RV child = MakeTuple();
        AppendValue(tuple, child);
        Group(child);
      } else if (c == '}') {
        break;
      } else {
        run.Add(c);
      }
    }
    if (in_word) AppendValue(tuple, StringValue(word.Text()));
    AppendRun(tuple, run);
    depth_--;
  }

  static void AppendRun(RV tuple, LimitedText& run) {
    if (run.Empty()) return;
    AppendValue(tuple, StringValue(run.Text()));
    run.Clear();
  }

  std::string text_;
  size_t position_ = 0;
  int32_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

RV RtfNode(Operand* operand, Operand*) {
  RV text = EvalOperand(operand);
  if (text->type == UNDEF_RV) return MakeTuple();
  if (text->type != STRING_RV) ExecError("%s line %d, rtf requires string argument", operand->file, operand->line);
  return RtfParser(ResolveHexEscapes(StringText(text), static_cast<size_t>(StringLength(text)))).Parse();
}
