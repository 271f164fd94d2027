// The one way selvok stops: a start-up failure it cannot serve past.
#pragma once
#include <string>

// Prints "?Selvok Error MESSAGE", shows the message in a system-modal error box captioned
// "Selvok Error" (written to standard error where nobody can see it) and ends the process
// with exit code 1. The reason, when given, goes to standard error for the operator.
[[noreturn]] void ServerFatal(const std::string& message, const std::string& reason = {});
