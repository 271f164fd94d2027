// Running the probe report program and its stand-in viewer in end-to-end tests.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/test_process.h"
#include "reports/tests/support/report_window.h"

// The probe report program as the build puts it.
std::string ProbePath();
// A loopback port nobody listens on (at the moment of asking).
uint16_t FreePort();
// The lines of a transcript split at line feeds, carriage returns dropped.
std::vector<std::string> TranscriptLines(const std::string& transcript);
// True when a connection to the loopback port is refused.
bool ConnectionRefused(uint16_t port);
// Whether the process has ended (it is not reaped).
bool HasEnded(pid_t pid);
