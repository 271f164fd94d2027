// What every report and its libraries read from the start of the report's global data: the
// parameter text the report was started with, the marks the libraries test, the lock-table
// mode and the server-records flag. The host fills it before the report thread starts.
#pragma once
#include <cstdint>
#include <string_view>

constexpr int32_t kParameterTextWidth = 78;

struct GlobalFrame {
  char parameters[kParameterTextWidth];  // blank-padded
  char xMark;                            // "X"
  char spare;
  char wordSize[2];                      // "32"
  char lockTableMode;                    // 'Y': lock-table mode
  char serverRecords;                    // records come through the server (set by the driver)
};

GlobalFrame& Globals();

// Fills the parameter text from the text after the program on the command line: at most
// 78 characters, each "_" read as a blank, blanks to the end; then the marks "X" and "32"
// and lock-table mode "Y".
void SetParameterText(std::string_view text);
