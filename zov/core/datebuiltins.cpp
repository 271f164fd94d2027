// Date and time builtins: date and time values from integers, today's day number, the
// clock as seconds, milliseconds and 8-integer calendar tuples, file times, the time zone,
// and the ddmmyyyy integers of atodate and atodatecomp.
#include "zov/core/datebuiltins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/bufstream.h"
#include "platform/base/clock.h"
#include "platform/files/fileinfo.h"
#include "zov/core/dates.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// Being noreturn, it lets callers read the value straight after a failed type test without an
// else.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// 13:05:10 gives 46800 + 300 + 10 = 47110.
int32_t SecondsSinceMidnight(const platform::SystemTime& time) { return time.hour * 3600 + time.minute * 60 + time.second; }

// The day of the week stands between month and day, so the day of the month is item 3, counting
// from 0. The tuple is protected because each part allocates.
RV CalendarTuple(const platform::SystemTime& time) {
  RV tuple = Protect(MakeTuple());
  for (int32_t part : {time.year, time.month, time.day_of_week, time.day, time.hour, time.minute, time.second,
                       time.milliseconds})
    AppendValue(tuple, MakeInteger(part));
  return Unprotect1(tuple);
}

// The last-write time of a file or filemap value as a calendar tuple (UTC or local); all
// zeros when the value holds no open file.
RV FileTime(Operand* operand, const char* message, bool local) {
  RV v = EvalOperand(operand);
  // Stays invalid for a closed file or an unusable handle, which then takes the all-zero answer
  // below instead of an error.
  platform::FileHandle file = platform::kInvalidFile;
  if (v->type == FILE_RV) {
    BufStream* stream = static_cast<FileValue*>(v)->stream;
    if (stream != nullptr) file = stream->file;
  } else if (v->type == FILEMAP_RV) {
    intptr_t handle = static_cast<FileMapValue*>(v)->file;
    if (handle > 0) file = static_cast<platform::FileHandle>(handle);
  } else {
    Fail(operand, message);
  }
  platform::FileInfo info;
  // A file whose information cannot be read also answers zeros, so a script can test the year for
  // 0.
  if (file == platform::kInvalidFile || !platform::GetFileInfo(file, &info)) return CalendarTuple(platform::SystemTime{});
  timespec written = platform::TimespecFromFileTime(info.times.write);
  platform::SystemTime time = local ? platform::LocalTimeOf(written.tv_sec) : platform::UtcTimeOf(written.tv_sec);
  // The calendar conversion sees whole seconds only, so the milliseconds are put back from the
  // nanoseconds: 123456789 becomes 123.
  time.milliseconds = static_cast<uint16_t>(written.tv_nsec / 1000000);
  return CalendarTuple(time);
}

// A ddmmyyyy integer as its eight characters, or "" when it does not make eight.
std::string EightDigits(int32_t ddmmyyyy) {
  // A day below 10 loses its leading zero as an integer: 1022024 is padded to " 1022024" and
  // becomes "01022024". Nine digits, as in 123456789, give "".
  char text[16];
  snprintf(text, sizeof text, "%8d", ddmmyyyy);
  if (text[0] == ' ') text[0] = '0';
  return strlen(text) == 8 ? text : "";
}

// The digits are read as decimal, so "08" is 8; atoi also skips blanks left by the padding.
int32_t Part(const std::string& digits, size_t from, size_t count) { return atoi(digits.substr(from, count).c_str()); }

}  // namespace

RV DateNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "date requires ref_rv");
  return MakeDate(IntegerOf(v));
}

RV TimeNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "time requires ref_rv");
  return MakeTime(IntegerOf(v));
}

// The operand's value is not used, but it is still evaluated, so its side effects happen; the
// clock routines below do the same.
RV TodayNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return MakeInteger(TodayDayNumber());
}

RV ClockNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return MakeInteger(SecondsSinceMidnight(platform::GetLocalTime()));
}

// At most about 86.4 million, which fits a 32-bit integer.
RV MillisecondsNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  platform::SystemTime now = platform::GetLocalTime();
  return MakeInteger(SecondsSinceMidnight(now) * 1000 + now.milliseconds);
}

RV SystemTimeNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return CalendarTuple(platform::GetSystemTime());
}

RV LocalTimeNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return CalendarTuple(platform::GetLocalTime());
}

RV FileTimeNode(Operand* operand, Operand*) {
  return FileTime(operand, "filetime requires file_rv or filemap_rv", false);
}

RV LocalFileTimeNode(Operand* operand, Operand*) {
  return FileTime(operand, "filetime requires file_rv or filemap_rv", true);
}

// Minutes east of UTC at this moment, with daylight saving included when it is in force: an offset
// of -18000 seconds gives -300.
RV TimeZoneNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  std::time_t moment = static_cast<std::time_t>(platform::UnixTime());
  std::tm tm{};
  localtime_r(&moment, &tm);
  return MakeInteger(static_cast<int32_t>(tm.tm_gmtoff / 60));
}

// The result is a plain integer, so 1 February 2024 comes out as 1022024, without the leading
// zero.
RV AtoDateNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != DATE_RV) Fail(operand, "atodate requires date_rv");
  return MakeInteger(DayToDdmmyyyy(IntegerOf(v)));
}

RV AtoDateCompNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  // The tests run left to right, so the items are read only once the value is known to be a tuple
  // of two.
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2 || ItemValue(v, 0)->type != REF_RV ||
      ItemValue(v, 1)->type != REF_RV)
    Fail(operand, "atodatecomp requires a 2 tuple of refs");
  std::string first = EightDigits(IntegerOf(ItemValue(v, 0)));
  if (first.empty()) Fail(operand, "atodatecomp invalid first parameter");
  std::string second = EightDigits(IntegerOf(ItemValue(v, 1)));
  if (second.empty()) Fail(operand, "atodatecomp invalid 2nd parameter");
  // Year, then month, then day, since the integers themselves do not sort by date: 31012024 is
  // larger than 1022024, yet month 1 is below month 2, so the answer is 255.
  for (auto [from, count] : {std::pair<size_t, size_t>{4, 4}, {2, 2}, {0, 2}}) {
    int32_t a = Part(first, from, count);
    int32_t b = Part(second, from, count);
    // "Earlier" is 255, not a negative number, so callers must not test for a result below 0.
    if (a != b) return MakeInteger(a < b ? 255 : 1);
  }
  return MakeInteger(0);
}
