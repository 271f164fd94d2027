// Feeds arbitrary text to the date and time parsers (the system reader, the relative words
// and short forms, dd/mm/yy) and to the date texts of the day numbers they give. Any text
// must give a day number or 0, never a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/oledate.h"
#include "zov/core/dates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  platform::DateText read;
  platform::ReadDateText(text, 2024, &read);
  const char* c = text.c_str();
  for (int32_t day : {ParseDate(c), ParseDdmmyy(c), static_cast<int32_t>(size) * 9973 - 65536}) {
    FormatDate(day);
    DayToDdmmyyyy(day);
    YmdToDay(DayToYmd(day));
  }
  if (ParseTime(c) < 0) abort();
  return 0;
}
