// Shared set-up for the core's tests: run mode heap, a private error-log folder.
#pragma once
#include <string>

#include "zov/core/value.h"

// The private folder that the run-time error log of this test program goes to.
const std::string& TestAppDataFolder();
// Contents of the error log written so far ("" when none).
std::string ReadErrorLog();
// Compiles a script given as text (written to the private folder) and evaluates it here.
RV RunScript(const std::string& source);
