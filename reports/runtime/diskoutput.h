// Disk output of a report: instead of the report output, everything the report prints goes
// to a spool file c:\user\t<7 digits>.nrv, numbered by the spool counter that every report
// program writing to the same database shares (a 32-bit signed integer at offset 104 of the
// database's admin record; a negative value counts as 0). Belongs to the report thread.
#pragma once
#include <cstdint>

constexpr int32_t kSpoolFileNameWidth = 20;
// The spool file's name: "c:\user\", "t", 7 digits, ".nrv", then a NUL.
extern char SpoolFileName[kSpoolFileNameWidth + 1];

// Names and creates (or truncates) the spool file, making the folder c:\user when it is
// missing, and selects it as the output channel.
void OpenDiskOutput();
// Selects the report output again and closes the spool file.
void CloseDiskOutput();
// Takes the next spool number from the open database: under the whole-database lock the
// admin record is read, its counter n (0 when negative) becomes n + 1, and the record is
// written back whole. Writes the 12 characters "t", the last 7 digits of n, ".tmp" at the
// destination (no NUL).
void NextSpoolName(char* destination);
