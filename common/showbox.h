// Showing a failure box: the one place that decides how a box reaches the user.
#pragma once
#include <cstdint>

// Message-box styles and answers the failure boxes use, in Windows numbering.
constexpr uint32_t kBoxIconError = 0x10;
constexpr uint32_t kBoxIconWarning = 0x30;
constexpr uint32_t kBoxSetForeground = 0x10000;
constexpr int32_t kBoxAnswerOk = 1;

// Shows text under caption with the given style and answers the button chosen.
int32_t ShowBox(const char* text, const char* caption, uint32_t style);
