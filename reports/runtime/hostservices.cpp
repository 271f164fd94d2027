// The report host's services to report code.
#include "reports/runtime/hostservices.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/desktop/atoms.h"
#include "platform/files/fileops.h"
#include "platform/paths/specialfolders.h"
#include "platform/processes/commandline.h"
#include "platform/processes/environment.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "reports/runtime/host.h"
#include "reports/runtime/output.h"
#include "reports/runtime/serialline.h"
#include "reports/runtime/viewer.h"

namespace {

// Gives report code the services of its host: keys, message boxes and file dialogs owned by the
// report window, folders, and editing of fixed-width text fields. Input comes by two separate
// roads, the window's keyboard queue and the terminal on standard input, and pending output is
// pushed out before either is looked at. The field routines work in place on blank-padded text
// without a closing NUL. They share ShiftLeft, which keeps a field's width by filling the freed
// end with blanks.
constexpr char kBlank = ' ';
constexpr int32_t kVersion = 501;
// Set in the version of the Windows 95 line.
constexpr uint32_t kNotNtBit = 0x80000000u;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Moves the field's bytes from `from` on to its start and blank-fills the end.
void ShiftLeft(std::span<char> field, size_t from) {
  if (from == 0) return;
  // from must not exceed the field's size, or this unsigned difference wraps round; when they are
  // equal the field becomes blank.
  size_t kept = field.size() - from;
  // Source and target may overlap, hence memmove: "  AB" with from 2 becomes "AB  ".
  std::memmove(field.data(), field.data() + from, kept);
  std::memset(field.data() + kept, kBlank, from);
}

constexpr size_t kFileNameSize = 256;

std::optional<std::string> ChooseFile(bool save, const char* title, const char* folder, const char* filterName,
                                      const char* filterPattern) {
  platform::OpenFileName choice;
  choice.owner = ReportWindowHandle();
  choice.title = title;
  choice.initialDir = folder;
  // The dialog expects name and pattern each ended by a NUL and one more NUL to close the list.
  choice.filter = std::string(filterName) + '\0' + filterPattern + '\0' + '\0';
  choice.file.assign(kFileNameSize + 1, '\0');
  choice.flags = platform::OFN_HIDEREADONLY | (save ? platform::OFN_OVERWRITEPROMPT : platform::OFN_FILEMUSTEXIST);
  // A cancelled dialog and a failed one both come back as no value.
  if (!(save ? platform::GetSaveFileName(choice) : platform::GetOpenFileName(choice))) return std::nullopt;
  // The buffer is longer than the name, so the text is taken up to its first NUL.
  return std::string(choice.file.data());
}

// The folder part of a path in Windows form, without its last backslash.
std::string_view FolderOf(std::string_view path) {
  // "c:\a\r.exe" gives "c:\a"; a path without a backslash gives an empty view.
  size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

std::string ProgramFolder() {
  std::vector<std::string> words = platform::SplitCommandLine(platform::GetCommandLine());
  if (words.empty()) return "";
  // Drops the program's name, then the folder holding it: "c:\x\bin\r.exe" leads to "c:\x\", while
  // "c:\r.exe" has no folder above and gives "".
  std::string_view above = FolderOf(FolderOf(words[0]));
  if (above.empty()) return "";
  return std::string(above) + '\\';
}

int32_t WindowsVersion() { return kVersion; }
// 501 has the top bit clear, so this answers true and IsWindows9x false.
bool IsWindowsNT() { return !(static_cast<uint32_t>(WindowsVersion()) & kNotNtBit); }
bool IsWindows9x() { return !IsWindowsNT(); }

uint8_t ViewerGetKey() {
  // Shows an unfinished line first, so that a prompt is on view before its key is taken.
  if (ReportViewer* viewer = CurrentReportViewer()) viewer->EndRun();
  return Consume(KeyboardQueue());
}

int32_t ConsoleKeyWaiting() {
  FlushOutput();
  SerialSendPending();
  // Input from a file or pipe counts as no key waiting.
  if (!isatty(STDIN_FILENO)) return 0;
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  int ready;
  // A timeout of 0 makes poll answer at once; a call interrupted by a signal is repeated.
  while ((ready = poll(&input, 1, 0)) < 0 && errno == EINTR) {
  }
  if (ready < 0) {
    std::fprintf(stderr, "PeekConsoleInput %s\n", std::strerror(errno));
    platform::ExitProcess(1);
  }
  return ready > 0 && (input.revents & POLLIN) ? 1 : 0;
}

void BroadcastActionExit() {
  // Registering the same name gives the same message number in every program, so the receivers
  // recognise it.
  platform::BroadcastSystemMessage(platform::RegisterWindowMessage("NrvActionExit"), 0, 0);
}

int32_t AskQuestion(const char* text) {
  // Answers the button's code, IDYES or IDNO, not a truth value.
  return platform::MessageBox(ReportWindowHandle(), text, "Question", platform::MB_YESNO | platform::MB_ICONQUESTION);
}

int32_t ShowMessage(const char* text) {
  return platform::MessageBox(ReportWindowHandle(), text, "Message", platform::MB_OKCANCEL | platform::MB_ICONWARNING);
}

void MinimiseWindow() { platform::ShowWindow(ReportWindowHandle(), platform::SW_MINIMIZE); }

std::string DesktopFolder() {
  std::optional<std::string> profile = platform::GetEnvironmentVariable("USERPROFILE");
  // Without a profile the Windows folder stands in; when that is missing too, the result is just
  // "\Desktop".
  if (!profile) profile = platform::SpecialFolderPath(platform::kCsidlWindows, false);
  return profile.value_or("") + "\\Desktop";
}

std::optional<std::string> ChooseOpenFile(const char* title, const char* folder, const char* filterName,
                                          const char* filterPattern) {
  return ChooseFile(false, title, folder, filterName, filterPattern);
}

std::optional<std::string> ChooseSaveFile(const char* title, const char* folder, const char* filterName,
                                          const char* filterPattern) {
  return ChooseFile(true, title, folder, filterName, filterPattern);
}

bool RemoveFile(const char* name) { return platform::DeleteFile(name); }

int32_t DaysInMonthTable(int32_t month) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Months count from 0, so 1 is February and gives 28 in leap years too; a month outside 0 to 11
  // gives 0.
  return month >= 0 && month < 12 ? kDays[month] : 0;
}

void PadWithBlanks(char* text, int32_t width) {
  // The search for the NUL stops at width. The NUL itself is overwritten, so the result is not
  // terminated; a width of 0 or less changes nothing.
  for (int32_t i = static_cast<int32_t>(strnlen(text, static_cast<size_t>(width > 0 ? width : 0))); i < width; ++i)
    text[i] = kBlank;
}

int32_t SameBytes(const char* a, const char* b, int32_t n) {
  // Nothing to compare counts as equal.
  return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0 ? 1 : 0;
}

int32_t TwoDigitValue(const char* text) {
  // Both characters are read, so two must be there. "42" gives 42, " 7" and "7 " give 7, and two
  // non-digits give 0.
  if (!IsDigit(text[0])) return IsDigit(text[1]) ? text[1] - '0' : 0;
  if (!IsDigit(text[1])) return text[0] - '0';
  return (text[0] - '0') * 10 + (text[1] - '0');
}

void SkipLeadingBlanks(std::span<char> field) {
  // The scan stops at the last character, so a blank field stays blank. Control codes count as
  // blanks, and the unsigned comparison keeps bytes from 128 up as text.
  size_t skipped = 0;
  while (skipped + 1 < field.size() && static_cast<uint8_t>(field[skipped]) <= static_cast<uint8_t>(kBlank)) ++skipped;
  ShiftLeft(field, skipped);
}

void KeepFirstWord(std::span<char> field) {
  SkipLeadingBlanks(field);
  // The first character stays whatever it is, so "+AB" becomes "+  " and "AB-1" becomes "AB  ".
  size_t kept = 1;
  while (kept < field.size() && IsLetterOrDigit(field[kept - 1]) && IsLetterOrDigit(field[kept])) ++kept;
  if (kept < field.size()) std::memset(field.data() + kept, kBlank, field.size() - kept);
}

void DropFirstWord(std::span<char> field) {
  SkipLeadingBlanks(field);
  if (field.empty()) return;
  // The counterpart of KeepFirstWord: "AB CD" loses the word and one blank and becomes "CD   ",
  // "AB-1" becomes "-1  ", and "+12" loses just its sign.
  size_t word = 0;
  while (word < field.size() && IsLetterOrDigit(field[word])) ++word;
  if (word == 0) {
    word = 1;
  } else if (word < field.size() && field[word] == kBlank) {
    ++word;
  }
  ShiftLeft(field, word);
}

// Pulls the following bytes over the field's trailing blanks: width 5 with "AB   " and then "XY"
// gives "ABXY   ". The buffer must hold width + following bytes, and their total length stays the
// same.
void CloseUpField(char* buffer, int32_t width, int32_t following) {
  if (width <= 0 || following < 0) return;
  int32_t blanks = 0;
  while (blanks < width && buffer[width - 1 - blanks] == kBlank) ++blanks;
  ShiftLeft(std::span<char>(buffer + width - blanks, static_cast<size_t>(blanks + following)),
            static_cast<size_t>(blanks));
}
