// A forgiving JSON reader: malformed text is read as far as it makes sense and never fails.
// A bare number or word counts only when something follows it; a value cut off by the end
// of the text reads as the empty string.
#include "zov/builtins/json_parser.h"

#include "zov/builtins/reader_input.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"

namespace {

constexpr size_t kJsonTextLimit = 1023;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class JsonParser {
 public:
  explicit JsonParser(const char* text) : text_(text) {}

  RV Parse() {
    RV value = Protect(ParseValue());
    return Unprotect1(too_deep_ ? MakeString("") : value);
  }

 private:
  enum class State { kStart, kString, kInteger, kFraction };

  char At() const { return text_[position_]; }

  RV ParseValue() {
    if (At() == 0) return MakeString("");
    State state = State::kStart;
    LimitedText buffer(kJsonTextLimit);
    bool escaped = false;
    int64_t sign = 1;
    uint64_t integer = 0;
    double fraction = 0, divisor = 10;
    for (;;) {
      char c = At();
      switch (state) {
        case State::kStart:
          if (c == '"') {
            state = State::kString;
          } else if (c == '-') {
            sign = -1;
          } else if (c == '.') {
            state = State::kFraction;
          } else if (IsDigit(c)) {
            state = State::kInteger;
            integer = static_cast<uint64_t>(c - '0');
          } else if (c == '[') {
            position_++;
            return Array();
          } else if (c == '{') {
            position_++;
            return Object();
          } else if (c == ',') {
            position_++;
            return StringValue(buffer.Text());
          } else if (c == '}' || c == ']') {
            return StringValue(buffer.Text());
          } else if (static_cast<unsigned char>(c) > 32) {
            buffer.Add(c);
          }
          break;
        case State::kString:
          if (c == '"' && !escaped) {
            position_++;
            return StringValue(buffer.Text());
          }
          if (c == '\\' && !escaped) {
            escaped = true;
          } else {
            buffer.Add(c);
            escaped = false;
          }
          break;
        case State::kInteger:
          if (IsDigit(c)) {
            integer = integer * 10 + static_cast<uint64_t>(c - '0');
          } else if (c == '.') {
            state = State::kFraction;
            fraction = static_cast<double>(static_cast<int64_t>(integer));
          } else {
            return MakeInteger64(static_cast<int64_t>(static_cast<uint64_t>(sign) * integer));
          }
          break;
        case State::kFraction:
          if (!IsDigit(c)) return MakeNumeric(static_cast<double>(sign) * fraction);
          fraction += (c - '0') / divisor;
          divisor *= 10;
          break;
      }
      position_++;
      if (At() == 0) return MakeString("");
    }
  }

  // Guards the nesting depth of arrays and objects; false once the text is too deep.
  bool Enter() {
    if (++depth_ > kJsonNestingLimit) too_deep_ = true;
    return !too_deep_;
  }

  void SkipBlanks() {
    while (At() >= 1 && At() <= 32) position_++;
  }

  RV Array() {
    RV tuple = Protect(MakeTuple());
    if (Enter()) {
      SkipBlanks();
      if (At() == ']') {
        position_++;
      } else {
        ArrayElements(tuple);
      }
    }
    depth_--;
    return Unprotect1(tuple);
  }

  void ArrayElements(RV tuple) {
    while (!too_deep_) {
      size_t start = position_;
      RV element = ParseValue();
      // A character at which no value can start is passed over, so the loop always advances.
      if (position_ == start && At() != 0) {
        position_++;
        continue;
      }
      AppendValue(tuple, element);
      char c = At();
      if (c == 0) return;
      if (c == ',' || c == ']') position_++;
      if (c == ']') return;
    }
  }

  RV Object() {
    RV tuple = Protect(MakeTuple());
    if (Enter()) ObjectMembers(tuple);
    depth_--;
    return Unprotect1(tuple);
  }

  // Skips to c; false when the object ends first ('}' is consumed) or the text does.
  bool SkipTo(char c) {
    while (At() != c) {
      if (At() == 0) return false;
      if (At() == '}') {
        position_++;
        return false;
      }
      position_++;
    }
    return true;
  }

  void ObjectMembers(RV tuple) {
    while (!too_deep_ && SkipTo('"')) {
      position_++;
      LimitedText name(kJsonTextLimit);
      for (; At() != '"' && At() != 0; position_++) name.Add(At());
      if (At() == 0 || (position_++, !SkipTo(':'))) return;
      position_++;
      AppendValue(tuple, StringValue(name.Text()));
      AppendValue(tuple, ParseValue());
    }
  }

  const char* text_;
  size_t position_ = 0;
  int32_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

RV ParseJson(const char* text) { return JsonParser(text).Parse(); }

RV JsonNode(Operand* operand, Operand*) {
  RV text = Protect(ArgumentValue<STRING_RV>(operand, "json"));
  RV result = ParseJson(StringText(text));
  Pop();
  return result;
}
