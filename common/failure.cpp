// ReportBox, FatalError and Warning: format a message, add the command line, and show it
// in a box, or, while the interpreter's output goes to a client socket, send it there as
// one ESC "zovcrash" line.
#include "common/failure.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/configuration.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

namespace {

// Reports pass through ReportBoxV, which formats into a fixed stack buffer, appends the extra text
// if there is one, and then chooses between a message box and a crash line by looking at the
// output socket. The fatal routines and ShutdownAdvice exit the process once it returns, while the
// others hand back its answer. The socket, the box owner and the info window are process-wide
// values changed through small setters, and a change applies to reports that read them afterwards.
constexpr bool kReportForm = kLibraryConfiguration == LibraryConfiguration::kReport;

// The box text holds 1023 characters (500 in the report programs' form).
constexpr size_t kBoxTextLimit = kReportForm ? 500 : 1023;
constexpr const char* kExtraSeparator = kReportForm ? "\r\n" : "\r\n\n";
constexpr size_t kCrashLineSize = 2048;

// The command an info window is posted before a box.
constexpr platform::WPARAM kMakeWayCommand = 8999;

// These three are atomic so that one thread can set them while another reports. They are
// independent of each other: no lock ties them together. The socket starts at -1 because 0 is a
// valid descriptor.
std::atomic<int32_t> output_socket{-1};
std::atomic<platform::HWND> box_owner{0};
std::atomic<platform::HWND> info_window{0};

// Appends text to buffer (holding length characters) without passing limit characters.
void AppendCut(char* buffer, size_t& length, size_t limit, const char* text) {
  // The comparison keeps the unsigned subtraction from wrapping when length has reached limit. The
  // buffer must have limit + 1 bytes, as the terminator is written after the last character.
  size_t room = length < limit ? limit - length : 0;
  size_t add = std::min(std::strlen(text), room);
  std::memcpy(buffer + length, text, add);
  length += add;
  buffer[length] = '\0';
}

// send may take only part of the data, so this loops until all is gone.
void SendAll(int socket, const char* data, size_t length) {
  while (length > 0) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here; otherwise SIGPIPE would by
    // default end the process before the report is finished.
    ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
    // An interrupted call has sent nothing, so it is repeated with data and length unchanged.
    if (sent < 0 && errno == EINTR) continue;
    // Any other failure drops the rest silently, since the failure report itself has nowhere else
    // to go.
    if (sent <= 0) return;
    data += sent;
    length -= static_cast<size_t>(sent);
  }
}

// ESC "zovcrash" with the three texts quoted; the extra text (then the caption, then the
// message) is cut so that the line always ends whole within its buffer.
void SendCrashLine(int socket, const char* text, const char* caption, const char* extra) {
  char line[kCrashLineSize];
  size_t length = 0;
  const size_t limit = kCrashLineSize - 1 - 2;  // room for the closing quote and line end
  // The fixed parts take 11 + 2 * 3 = 17 characters, which leaves 2045 - 17 = 2028 for the three
  // texts.
  const size_t fixed = std::strlen("\33zovcrash \"") + std::strlen("\" \"") * 2;
  size_t text_room = limit - fixed;
  // The message claims its room first and the caption gets what is left: after a message of 1023
  // characters, up to 1005. The extra text has to fit in the remainder.
  size_t text_length = std::min(std::strlen(text), text_room);
  size_t caption_length = std::min(std::strlen(caption), text_room - text_length);
  AppendCut(line, length, limit, "\33zovcrash \"");
  // The limit is the current length plus the reserved share, so AppendCut stops exactly where the
  // share ends.
  AppendCut(line, length, length + text_length, text);
  AppendCut(line, length, limit, "\" \"");
  AppendCut(line, length, length + caption_length, caption);
  AppendCut(line, length, limit, "\" \"");
  AppendCut(line, length, limit, extra);
  // The higher limit releases the two reserved bytes: a full line grows from 2045 to 2047
  // characters, and the terminator takes the last byte.
  AppendCut(line, length, kCrashLineSize - 1, "\"\n");
  SendAll(socket, line, length);
}

// The array is wrapped in a struct so that the caption builders can return it by value.
struct Caption {
  char text[256];
};

Caption MakeFatalCaption() {
  Caption caption;
  std::snprintf(caption.text, sizeof caption.text, "%s%s",
                kReportForm ? "PROBLEM - Write down the details. Contact Quillan Computer on "
                            : "PROBLEM - Write down the details. Contact ",
                SupportContact());
  return caption;
}

Caption MakeWarningCaption() {
  Caption caption;
  if constexpr (kReportForm)
    std::snprintf(caption.text, sizeof caption.text, "WARNING - (Quillan Computer %s)", SupportContact());
  else
    std::snprintf(caption.text, sizeof caption.text, "warning - Contact %s", SupportContact());
  return caption;
}

const char* FatalCaption() {
  // Built on the first call, with initialization that the language makes thread-safe; the returned
  // pointer stays valid for later calls.
  static const Caption caption = MakeFatalCaption();
  return caption.text;
}

const char* WarningCaption() {
  static const Caption caption = MakeWarningCaption();
  return caption.text;
}

}  // namespace

int32_t ReportBoxV(const char* caption, const char* extra_text, uint32_t style,
                   const char* format, va_list args) {
  char text[kBoxTextLimit + 1];
  std::vsnprintf(text, sizeof text, format, args);
  if (extra_text != nullptr) {
    // Measured with strlen because vsnprintf returns the length before cutting: 3000 for a message
    // cut to 1023.
    size_t length = std::strlen(text);
    // The separator and the extra text share the message's limit. With a limit of 1023, a message
    // of 1020 characters leaves room for "\r\n\n" and nothing more.
    AppendCut(text, length, kBoxTextLimit, kExtraSeparator);
    AppendCut(text, length, kBoxTextLimit, extra_text);
  }
  // Loaded once, so the value tested is also the value used, even if another thread changes it
  // meanwhile.
  int32_t socket = output_socket.load();
  if (socket < 0) {
    // Posted rather than sent, so a busy info window does not hold up the box; it comes first
    // because MessageBox returns only after the answer.
    if (platform::HWND info = info_window.load(); info != 0)
      platform::PostMessage(info, platform::WM_COMMAND, kMakeWayCommand, 0);
    return platform::MessageBox(box_owner.load(), text, caption, style);
  }
  // The extra text travels twice, at the end of the message and as a field of its own. Null
  // becomes an empty string because AppendCut measures its argument.
  SendCrashLine(socket, text, caption, extra_text != nullptr ? extra_text : "");
  return 0;
}

int32_t ReportBox(const char* caption, const char* extra_text, uint32_t style,
                  const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t answer = ReportBoxV(caption, extra_text, style, format, args);
  va_end(args);
  return answer;
}

void FatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportBoxV(FatalCaption(), platform::GetCommandLine().c_str(), platform::MB_SETFOREGROUND | platform::MB_ICONERROR, format, args);
  va_end(args);
  platform::ExitProcess(1);
}

int32_t Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t answer = ReportBoxV(WarningCaption(), platform::GetCommandLine().c_str(),
                              platform::MB_SETFOREGROUND | platform::MB_ICONWARNING, format, args);
  va_end(args);
  return answer;
}

void SetBoxOwner(platform::HWND owner) { box_owner.store(owner); }

void SetInfoWindow(platform::HWND window) { info_window.store(window); }

// The arguments are swapped on the way to ReportBox, so a format such as "%s, code %d" fits and
// the reverse order does not. The compiler cannot check this, because the format is only known at
// run time.
void FatalError2(const char* format, int32_t code, const char* text) {
  ReportBox(FatalCaption(), platform::GetCommandLine().c_str(), platform::MB_SETFOREGROUND | platform::MB_ICONERROR,
            format, text, code);
  platform::ExitProcess(1);
}

int32_t WarningCommandLine(const char* format, int32_t code, const char* text) {
  return ReportBox(WarningCaption(), platform::GetCommandLine().c_str(),
                   platform::MB_SETFOREGROUND | platform::MB_ICONWARNING, format, text, code);
}

void ShutdownAdvice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The null extra text leaves out the separator too; on a socket, the third field is then empty.
  ReportBoxV("Process Shutdown Advice", nullptr, platform::MB_SETFOREGROUND | platform::MB_ICONINFORMATION, format,
             args);
  va_end(args);
  platform::ExitProcess(1);
}

const char* SupportContact() { return TARVO_SUPPORT_CONTACT; }

// Only the number is stored. Nothing here closes the socket, so it must stay open for as long as
// it is set.
void SetOutputSocket(int32_t socket) { output_socket.store(socket); }

int32_t OutputSocket() { return output_socket.load(); }
