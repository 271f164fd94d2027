// Date and time texts: yyyymmdd, dd/mm/yy and dd/mm/yyyy forms of dates, hh:mm:ss of
// times, the parsers behind s2t, s2tex, s2dex and s2d, and day numbers and seconds as
// integers.
#include "zov/builtins/datetexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zov/core/dates.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// Does not return, so callers go on without a check of their own.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// Evaluates the operand once and hands back its value only when the type matches.
RV Argument(Operand* operand, int32_t type, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type != type) Fail(operand, message);
  return v;
}

RV NewString(const std::string& text) { return MakeStringN(text.data(), static_cast<int32_t>(text.size())); }

// h:mm, hh:mm or hh:mm:ss; fields of one digit end at a colon or the end of the text.
int32_t ShortTime(const char* text) {
  const int32_t length = static_cast<int32_t>(strlen(text));
  // A text too short for h:mm counts as midnight, not as an error.
  if (length < 3) return 0;
  int32_t p = 0;
  // Reads one field and steps over it and the character after it, which is not checked. In "9:05"
  // the colon at 1 makes the hour a single digit and p goes to 2; "05" then gives 5, so the result
  // is 32700.
  auto field = [&]() {
    bool single = p + 1 >= length || text[p + 1] == ':';
    // p may already be past the end, so both bounds are held at length; the field is then empty
    // and atoi gives 0.
    std::string digits(text + std::min(p, length), text + std::min(p + (single ? 1 : 2), length));
    p += single ? 2 : 3;
    return atoi(digits.c_str());
  };
  int32_t hours = field();
  int32_t minutes = field();
  // "12:30" leaves p at 6, past its 5 characters, so the seconds are 0; "1:2:3" is as long but
  // leaves p at 4 and reads 3.
  int32_t seconds = length > 4 && p < length ? field() : 0;
  return hours * 3600 + minutes * 60 + seconds;
}

}  // namespace

// Rearranges the dd/mm/yyyy text by position: "25/12/2024" becomes "20241225".
RV D2sNode(Operand* operand, Operand*) {
  RV v = Argument(operand, DATE_RV, "d2s requires date");
  std::string text = FormatDate(IntegerOf(v));
  return NewString(text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2));
}

RV Date2StringNode(Operand* operand, Operand*) {
  RV v = Argument(operand, DATE_RV, "date2string requires date");
  // The zero date gives eight blanks, the same width as dd/mm/yy.
  if (IntegerOf(v) == 0) return MakeString("        ");
  int32_t ymd = DayToYmd(IntegerOf(v));
  int32_t year = ymd / 10000;
  char text[48];
  // With ymd 1241225 the year part is 124, written as 24, and the text is "25/12/24".
  snprintf(text, sizeof text, "%02d/%02d/%02d", ymd % 100, ymd % 10000 / 100, year < 100 ? year : year - 100);
  return MakeString(text);
}

RV Date2String4Node(Operand* operand, Operand*) {
  RV v = Argument(operand, DATE_RV, "date2string4 requires date");
  return NewString(FormatDate(IntegerOf(v)).substr(0, 10));
}

// 45296 seconds give "12:34:56". Hours are not wrapped at 24, so 90000 gives "25:00:00".
RV Time2StringNode(Operand* operand, Operand*) {
  RV v = Argument(operand, TIME_RV, "time2string requires time");
  int32_t s = IntegerOf(v);
  char text[48];
  snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 - (s / 3600) * 60, s % 60);
  return MakeString(text);
}

// Uses the lenient ShortTime above, whereas s2tex goes through ParseTime.
RV S2tNode(Operand* operand, Operand*) {
  return MakeTime(ShortTime(StringText(Argument(operand, STRING_RV, "s2t requires a string arg"))));
}

RV S2texNode(Operand* operand, Operand*) {
  return MakeTime(ParseTime(StringText(Argument(operand, STRING_RV, "s2tex requires a string arg"))));
}

RV S2dexNode(Operand* operand, Operand*) {
  return MakeDate(ParseDate(StringText(Argument(operand, STRING_RV, "s2dex requires a string arg"))));
}

// Reads with ParseDdmmyy, whereas s2dex uses ParseDate, so the two need not accept the same texts.
RV S2dNode(Operand* operand, Operand*) {
  return MakeDate(ParseDdmmyy(StringText(Argument(operand, STRING_RV, "s2d requires a string arg"))));
}

// The stored day number is passed on unchanged; only the value's type differs.
RV D2rNode(Operand* operand, Operand*) { return MakeInteger(IntegerOf(Argument(operand, DATE_RV, "d2r requires date"))); }

RV T2rNode(Operand* operand, Operand*) { return MakeInteger(IntegerOf(Argument(operand, TIME_RV, "t2r requires time"))); }
