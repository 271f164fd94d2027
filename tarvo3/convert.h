// Conversion of the version-3 record file data.acc into the data.a34 layout, in which
// every record starts on a 4-byte boundary and the end pointer counts 4-byte units.
#pragma once
#include <cstdio>

// Converts data.acc of the current folder into data.a34, reporting progress and failures
// on out. The new file is written under a temporary name and renamed into place only when
// it is complete, so a failed run leaves any earlier data.a34 as it was. Answers the exit
// code: 0 when converted, 1 on any failure.
int ConvertRecordFile(FILE* out);
