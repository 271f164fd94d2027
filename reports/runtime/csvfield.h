// Fields of a comma-separated file read on input channel 1, one at a time, into fixed-width
// blank-padded fields. A field is cut to its width and the rest of it skipped; a field in
// double or single quotes may hold commas and line feeds, and a doubled quote stands for
// one. Carriage returns are passed over outside quotes. Belongs to the report thread.
#pragma once
#include <cstdint>

// The last character ReadCsvField read: its field's terminator ("," or a line feed, 10), or
// kEndOfChannel at the end of the file. Report code reads it to learn whether a line ended.
extern int32_t CsvLastChar;

// Reads the next field into `width` characters of the destination, blank-padded, and
// consumes its terminator. At the end of the file the field is what was read before it (or
// blank) and the channel's end-of-file flag stays set.
void ReadCsvField(char* destination, int32_t width);
