// Printing, the run-time flags and the system operations of report routines.
#include "reports/runtime/system.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/waitable.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/output.h"
#include "reports/runtime/processes.h"
#include "reports/runtime/serialline.h"

namespace {

constexpr char kBlank = ' ';

// The operand's first four bytes as a little-endian integer, zeros past its end.
int32_t LeadingInteger(std::string_view operand) {
  uint8_t bytes[4] = {};
  std::memcpy(bytes, operand.data(), operand.size() < 4 ? operand.size() : 4);
  return static_cast<int32_t>(platform::bytes::GetU32(bytes));
}

void AppendTwoDigits(std::string& text, int32_t value, char lead) {
  text += value < 10 ? lead : static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

// The local time as the C library's standard text gives it, without its line feed.
std::string TimeText() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  platform::SystemTime now = platform::GetLocalTime();
  std::string text = std::string(kDays[now.day_of_week % 7]) + ' ' + kMonths[(now.month + 11) % 12] + ' ';
  AppendTwoDigits(text, now.day, kBlank);
  text += ' ';
  AppendTwoDigits(text, now.hour, '0');
  text += ':';
  AppendTwoDigits(text, now.minute, '0');
  text += ':';
  AppendTwoDigits(text, now.second, '0');
  text += ' ';
  text += std::to_string(now.year);
  return text;
}

void PutResult(std::span<char> result, std::string_view bytes) {
  for (size_t i = 0; i < result.size(); ++i) result[i] = i < bytes.size() ? bytes[i] : kBlank;
}

void PutInteger(std::span<char> result, int32_t value) {
  char bytes[4];
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(bytes), static_cast<uint32_t>(value));
  PutResult(result, std::string_view(bytes, sizeof bytes));
}

// Runs the command through the system shell and answers its exit status; -1 when the shell
// cannot start. Running a command is what the call is for: report code names it.
int32_t RunCommand(const std::string& command) {
  platform::ProcessStart start;
  start.program = "/bin/sh";
  start.command_line = platform::JoinCommandLine({"sh", "-c", command});
  std::unique_ptr<platform::Process> shell = platform::Process::Start(start);
  if (!shell) return -1;
  shell->Wait(-1);
  return static_cast<int32_t>(shell->ExitCode());
}

// From the first command on, a Ctrl-C on the serial line ends the report; with "DA" at
// offsets 8-9 of the parameter text the mode lasts only while the command runs.
int32_t RunCommandInterruptible(const std::string& command) {
  SetInterruptKills(true);
  int32_t status = RunCommand(command);
  const GlobalFrame& frame = Globals();
  if (frame.parameters[8] == 'D' && frame.parameters[9] == 'A') SetInterruptKills(false);
  return status;
}

}  // namespace

RuntimeFlags& RtFlags() {
  static RuntimeFlags flags;
  return flags;
}

void RtPrintN(std::string_view bytes) {
  for (char c : bytes) {
    if (c != 0 || RtFlags().printNuls) RtPutChar(static_cast<uint8_t>(c));
  }
}

void RtPrint4(uint32_t value) {
  char bytes[4];
  platform::bytes::PutU32(reinterpret_cast<uint8_t*>(bytes), value);
  RtPrintN(std::string_view(bytes, sizeof bytes));
}

void RtPrintCounted(std::string_view text, int32_t count) {
  if (count < 1) return;
  for (char c : text.substr(0, static_cast<size_t>(count))) RtPutChar(static_cast<uint8_t>(c));
}

void RtSysCall(std::string_view operand, std::span<char> result) {
  RtFlushOutput();
  FlushOutput();
  if (operand.empty()) return;
  char letter = operand.back();
  std::string text(operand.substr(0, operand.size() - 1));
  text.resize(strnlen(text.c_str(), text.size()));
  switch (letter) {
    case 'P': PutInteger(result, platform::ProcessId()); break;
    case 'T': PutResult(result, TimeText()); break;
    case 'S': platform::Sleep(static_cast<uint32_t>(static_cast<uint8_t>(operand[0])) * 1000); break;
    case 'Q': platform::ExitProcess(LeadingInteger(operand));
    case 'D': RtFlags().checksumChecksOff = true; break;
    case 'A': RtFlags().printNuls = true; break;
    case 'I': RtFlags().endOfFile = false; break;
    case 'N': OutName(text.c_str()); break;
    case 'Z': RtFlags().keptValue = LeadingInteger(operand); break;
    case '0': RtPutChar(0); break;
    case 'V': PutResult(result, std::string_view("\0", 1)); break;
    case 'X': PutInteger(result, RunCommandInterruptible(text)); break;
    case 'E':
      SpawnSubTask(text.c_str(), 0);
      PutInteger(result, 0);
      break;
    case 'H': HangUp(); break;
    default: break;
  }
}
