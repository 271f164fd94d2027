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
// The value as tests write it: integers, strings in double quotes, tuples of them; "?" for
// anything else.
std::string DescribeValue(RV v);
// Runs a script that must end the run with exit code 1 and answers the error log it leaves.
std::string ErrorLogOfFailingScript(const std::string& source);
