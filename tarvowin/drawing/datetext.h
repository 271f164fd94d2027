// Dates as the user types them into date fields: day/month/year with the missing parts
// taken from today, or day, month and year as runs of digits.
#pragma once
#include <cstdint>

// The day number of a typed date: 0 for a blank text, today for a text that starts with a
// letter or a sign.
int32_t ParseDateText(const char* text);
