// IntVal and the comparisons. Integer arithmetic wraps as 32-bit arithmetic does, and
// never traps: a division or remainder by 0 is 0, the smallest integer divided by -1 is
// itself.
#include "tarvowin/qfm/expressionvalues.h"

#include <algorithm>
#include <cstring>

#include "common/failure.h"
#include "platform/base/arith.h"
#include "tarvowin/qfm/clientlists.h"
#include "tarvowin/qfm/formtree.h"
#include "tarvowin/qfm/identifiers.h"
#include "tarvowin/qfm/recordlayout.h"
#include "tarvowin/qfm/unavailable.h"

// Evaluates expression trees to 32-bit integers by recursion. IntVal picks the operation from the
// node type and calls itself for the operands; relational nodes go to CompareValues, which picks
// text, real or integer comparison and comes back to IntVal for the integer case. Identifiers are
// read from the node itself, from a client variable or from record storage, with the right operand
// as subscript. The name held here is shared state that is only quoted in fatal messages.
const char* DependorName = "";

namespace {

// An identifier whose value word points to a client variable (an array of them).
constexpr uint32_t kClientVariable = 0x4;
constexpr int32_t kCompareBufferSize = 256;

const ConsCell* Node(void* operand) { return static_cast<const ConsCell*>(operand); }
int32_t Left(const ConsCell* node) { return IntVal(Node(ExprLeft(node))); }
int32_t Right(const ConsCell* node) { return IntVal(Node(ExprRight(node))); }
QfmIdentifier* IdentifierOf(const ConsCell* node) { return static_cast<QfmIdentifier*>(ExprLeft(node)); }
int32_t SubscriptOf(const ConsCell* node) { return IntVal(Node(ExprRight(node))); }

// The bytes are copied instead of read through an integer pointer because a field can start at any
// byte offset in its record, so its storage need not be aligned.
int32_t StoredInteger(const void* storage) {
  int32_t value;
  std::memcpy(&value, storage, sizeof value);
  return value;
}

// A text literal read as a number: every '-' makes it negative, digits accumulate, and
// the first other character ends it.
int32_t TextInteger(int32_t length, const char* text) {
  int32_t sign = 1;
  int32_t value = 0;
  for (int32_t i = 0; i < length; i++) {
    // The sign may stand anywhere before the end of the number and does not toggle: "12-3" gives
    // -123 and "--5" gives -5. A leading blank ends the number at once, so " 5" gives 0.
    if (text[i] == '-') {
      sign = -1;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = WrapAdd(WrapMul(value, 10), text[i] - '0');
    } else {
      break;
    }
  }
  return WrapMul(value, sign);
}

int32_t IdentifierValue(const ConsCell* node) {
  QfmIdentifier* identifier = IdentifierOf(node);
  switch (identifier->kind) {
    case t_undef:
      // An identifier that was never defined is a document variable, and its current value is kept
      // in size, not in value.
      return identifier->size;
    case t_ref:
      // This flag has to be tested before value is used, since the same word holds a pointer to an
      // array here and the constant itself for a define.
      if (identifier->flags & kClientVariable)
        return reinterpret_cast<const int32_t*>(identifier->value)[SubscriptOf(node)];
      if (identifier->flags & kDefineConstant) return static_cast<int32_t>(identifier->value);
      // A subscript left out is a null expression, which evaluates to 0.
      return StoredInteger(ParaIdLookup(identifier, SubscriptOf(node)));
    case t_str:
      FatalError("IntVal string value in integer expression");
    default:
      FatalError("IntVal unimplemented t_ident type %d (Dependor %s)", identifier->kind, DependorName);
  }
}

// The comparison kind of a side: its node type, or its identifier's kind.
int32_t SideKind(const ConsCell* side) { return NodeType(side) == t_ident ? IdentifierOf(side)->kind : NodeType(side); }

[[noreturn]] void IncompatibleTypes(int32_t left, int32_t right) {
  FatalError("relop - incompatible types %ld, %ld", static_cast<long>(left), static_cast<long>(right));
}

// A text side: a text field's storage over its size, or a literal over its length.
struct TextSide {
  const char* text;
  int32_t length;
};

TextSide FieldText(const ConsCell* side) {
  QfmIdentifier* identifier = IdentifierOf(side);
  // The length is the full field size, trailing blanks included; the comparison disregards them.
  return {static_cast<const char*>(ParaIdLookup(identifier, SubscriptOf(side))), identifier->size};
}

TextSide LiteralText(const ConsCell* side) {
  const char* text = static_cast<const char*>(ExprLeft(side));
  return {text, static_cast<int32_t>(std::strlen(text))};
}

int32_t CompareTexts(TextSide a, TextSide b) { return CompareBlankPadded(a.text, a.length, b.text, b.length); }

}  // namespace

int32_t IntVal(const ConsCell* node) {
  if (node == nullptr) return 0;
  switch (NodeType(node)) {
    case t_plus: {
      // The left operand gets its own statement because C++ does not fix the order in which
      // function arguments are evaluated. This keeps evaluation left to right, which decides which
      // fatal error is met first.
      int32_t left = Left(node);
      return WrapAdd(left, Right(node));
    }
    case t_minus: {
      int32_t left = Left(node);
      return WrapSub(left, Right(node));
    }
    case t_times: {
      int32_t left = Left(node);
      return WrapMul(left, Right(node));
    }
    case t_divide: {
      // The divisor is evaluated first, and when it is 0 the dividend is not evaluated at all. The
      // remainder below evaluates both sides in any case.
      int32_t right = Right(node);
      return right == 0 ? 0 : WrapDiv(Left(node), right);
    }
    case t_rem: {
      int32_t left = Left(node);
      int32_t right = Right(node);
      return right == 0 ? 0 : WrapRem(left, right);
    }
    case t_bitand: {
      int32_t left = Left(node);
      return left & Right(node);
    }
    case t_bitor: {
      int32_t left = Left(node);
      return left | Right(node);
    }
    case t_or:
      // The right side is evaluated only when the left is 0, and its value is returned unchanged:
      // 5 or 0 gives 1, but 0 or 5 gives 5.
      return Left(node) != 0 ? 1 : Right(node);
    case t_and:
      // A left side of 0 skips the right side; otherwise the result is the right value itself, so
      // 2 and 7 gives 7. Callers should test for nonzero, not for 1.
      return Left(node) == 0 ? 0 : Right(node);
    case t_ls: return CompareValues(Node(ExprLeft(node)), Node(ExprRight(node))) < 0;
    case t_le: return CompareValues(Node(ExprLeft(node)), Node(ExprRight(node))) <= 0;
    case t_gt: return CompareValues(Node(ExprLeft(node)), Node(ExprRight(node))) > 0;
    case t_ge: return CompareValues(Node(ExprLeft(node)), Node(ExprRight(node))) >= 0;
    case t_eq: return CompareValues(Node(ExprLeft(node)), Node(ExprRight(node))) == 0;
    case t_ne: return CompareValues(Node(ExprLeft(node)), Node(ExprRight(node))) != 0;
    case t_condex:
      // Only the chosen branch is evaluated, so the other one may hold an expression that would be
      // fatal.
      return Left(node) != 0 ? Right(node) : IntVal(Node(ExprArg2(node)));
    case t_reflit:
      return ReflitValue(node);
    case t_numlit:
      return DoubleToInt32(*static_cast<const double*>(ExprLeft(node)));
    case t_strlit:
      // This node carries its length in the first operand and the text in the second, whereas a
      // t_string node has NUL-terminated text as its first operand.
      return TextInteger(WordInteger(ExprLeft(node)), static_cast<const char*>(ExprRight(node)));
    case t_ident:
      return IdentifierValue(node);
    case t_rgb: {
      // Components are evaluated from last to first and each is cut to its low 8 bits, so 256
      // counts as 0 and -1 as 255. Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
      int32_t blue = IntVal(Node(ExprArg2(node)));
      int32_t green = Right(node);
      int32_t red = Left(node);
      return (red & 255) | (green & 255) << 8 | (blue & 255) << 16;
    }
    default:
      FatalError("IntVal Unimplemented operator %s (Dependor %s)", NodeTypeName(NodeType(node)), DependorName);
  }
}

// Swapping the sides can change the outcome: a real literal on the left compares as reals, but on
// the right of an integer it is first converted to an integer. Two t_string literals are rejected
// as incompatible.
int32_t CompareValues(const ConsCell* a, const ConsCell* b) {
  const int32_t leftKind = SideKind(a);
  const int32_t rightKind = SideKind(b);
  switch (leftKind) {
    case t_str:
      if (rightKind == t_str) return CompareTexts(FieldText(a), FieldText(b));
      if (rightKind == t_string) return CompareTexts(FieldText(a), LiteralText(b));
      // This call does not return, so control cannot fall into the next case.
      IncompatibleTypes(leftKind, rightKind);
    case t_string:
      if (rightKind == t_str) return CompareTexts(LiteralText(a), FieldText(b));
      IncompatibleTypes(leftKind, rightKind);
    case t_strent:
    case t_strlit: {
      char left[kCompareBufferSize];
      char right[kCompareBufferSize];
      // The kind of the right side is not checked in this case; whatever it is, StrVal is asked
      // for its text.
      int32_t leftLength = StrVal(left, kCompareBufferSize, a);
      int32_t rightLength = StrVal(right, kCompareBufferSize, b);
      return CompareBlankPadded(left, leftLength, right, rightLength);
    }
    case t_numlit: {
      double left = *static_cast<const double*>(ExprLeft(a));
      double right = rightKind == t_numlit ? *static_cast<const double*>(ExprLeft(b)) : RealVal(b);
      return right > left ? -1 : left > right ? 1 : 0;
    }
    default: {
      int32_t left = IntVal(a);
      int32_t right = IntVal(b);
      return right > left ? -1 : left > right ? 1 : 0;
    }
  }
}

int32_t CompareBlankPadded(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  const int32_t common = std::min(aLength, bLength);
  for (int32_t i = 0; i < common; i++) {
    // The explicit cast makes the order the same whether plain char is signed or not; bytes from
    // 128 up sort below all ASCII characters.
    signed char x = static_cast<signed char>(a[i]);
    signed char y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // At most one of the two tail loops runs, since the shorter side has no rest. "AB" equals "AB"
  // followed by blanks, but is above "AB" followed by a tab, because a tab (9) is below a blank
  // (32).
  for (int32_t i = common; i < aLength; i++) {
    signed char x = static_cast<signed char>(a[i]);
    if (x != ' ') return x > ' ' ? 1 : -1;
  }
  for (int32_t i = common; i < bLength; i++) {
    signed char y = static_cast<signed char>(b[i]);
    if (y != ' ') return y > ' ' ? -1 : 1;
  }
  return 0;
}
