// What this process knows of itself as a Windows program would: its command line exactly as
// the parent wrote it, its module path in Windows form, its start-up information, its id,
// and an exit that keeps all 32 bits of the exit code for the parent.
#pragma once
#include <cstdint>
#include <string>

#include "platform/processes/handover.h"

namespace platform {

// The command line the parent wrote. Started from elsewhere (a shell), the line is built
// from the module path and the arguments, quoted so that it splits back into them.
const std::string& GetCommandLine();

// The program file in Windows form ("C:\Tarvo\zov" or "\opt\tarvo\bin\zov").
std::string ModulePath();

// The start-up information the parent handed over (all zero when none).
StartupInfo GetStartupInfo();

int32_t ProcessId();

// Records the exit code for the parent and ends the process (exit handlers run). Only the
// first call of the process does; a later one, from another thread, waits for the end.
[[noreturn]] void ExitProcess(int32_t code);

}  // namespace platform
