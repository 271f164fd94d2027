// Tdp transactions: one request out, one whole reply back, with the server's progress
// frames in between shown by a progress-bar child; and the two request builders that run
// on the client socket.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/failure.h"
#include "common/tdp.h"
#include "platform/base/lasterror.h"
#include "platform/base/bytes.h"
#include "platform/processes/process.h"
#include "platform/sockets/socket.h"
#include "platform/threads/waitable.h"
#include "platform/window/window.h"

namespace {

constexpr int32_t kWouldBlock = 10035;
constexpr int32_t kFrameCaptionOffset = 56;
constexpr int32_t kFrameCaptionSize = 64;
// The percent field is the four bytes 19 to 22, so a parsed percent can't exceed 9999.
constexpr int32_t kFramePercentOffset = 19;
constexpr int32_t kFramePercentEnd = 23;
// Added to each posted percent: 45 percent goes out as wParam 10045.
constexpr int32_t kProgressBase = 10000;
constexpr int32_t kFinderAttempts = 10;
constexpr const char* kProgressTitle = "Progress Bar";

// Zero means no progress bar is known. ProgressBarFinder sets it, StartProgressBar and
// ShowProgress test it, and TdpTransact clears it once the reply is in.
platform::HWND progress_window = 0;

bool IsProgressFrame(const uint8_t* message, int32_t length) {
  // Bytes 0 to 3 hold the message length and the tag follows. The length test keeps memcmp inside
  // the bytes received.
  return length >= 7 && std::memcmp(message + 4, "PRG", 3) == 0;
}

// The percent: decimal digits after optional blanks, ending at the field's end or the
// frame's, whichever is first.
int32_t FramePercent(const uint8_t* frame, int32_t length) {
  int32_t end = length < kFramePercentEnd ? length : kFramePercentEnd;
  int32_t at = kFramePercentOffset;
  while (at < end && frame[at] == ' ') ++at;
  int32_t percent = 0;
  // A field of " 45%" skips the blank, takes 4 and then 5, and stops at the percent sign with 45.
  // A field without digits gives 0.
  for (; at < end && frame[at] >= '0' && frame[at] <= '9'; ++at) percent = percent * 10 + (frame[at] - '0');
  return percent;
}

// The caption without trailing blanks and control bytes (its first byte always stays), and
// without double quotes, which would let the server split the child's command line.
std::string FrameCaption(const uint8_t* frame, int32_t length) {
  int32_t end = length < kFrameCaptionOffset + kFrameCaptionSize ? length : kFrameCaptionOffset + kFrameCaptionSize;
  // A frame that ends at or before byte 56 has no caption field, and the trimming below relies on
  // at least one byte being there.
  if (end <= kFrameCaptionOffset) return "";
  while (end > kFrameCaptionOffset + 1 && frame[end - 1] <= ' ') --end;
  std::string caption;
  for (int32_t at = kFrameCaptionOffset; at < end; ++at) {
    if (frame[at] != '"') caption += static_cast<char>(frame[at]);
  }
  return caption;
}

}  // namespace

// The window-enumeration test of a transaction: true (stop) for the progress bar's window.
bool ProgressBarFinder(platform::HWND window) {
  std::string title = platform::GetWindowText(window).substr(0, 1021);
  if (title != kProgressTitle) return false;
  progress_window = window;
  return true;
}

namespace {

void StartProgressBar(const std::string& caption) {
  platform::ProcessStart start;
  start.command_line = "zov.exe ProgressBar.zov \"" + caption + "\"";
  std::unique_ptr<platform::Process> child = platform::Process::Start(start);
  // A child that can't start costs only the display: progress_window stays 0, ShowProgress then
  // posts nothing, and the transaction goes on.
  if (!child) {
    Warning("Failed to CreateProcess %s because %s", start.command_line.c_str(), LastErrorName());
    return;
  }
  // The child needs time to create its window, so each attempt sleeps a second before looking. The
  // transaction waits here for up to about ten seconds and reads nothing from the socket
  // meanwhile.
  for (int32_t attempt = 0; attempt < kFinderAttempts && progress_window == 0; ++attempt) {
    platform::Sleep(1000);
    for (platform::HWND window : platform::EnumWindows()) {
      if (ProgressBarFinder(window)) break;
    }
  }
}

// The first frame supplies the caption for starting the child and its percent is not sent. Later
// frames supply only a percent.
void ShowProgress(const uint8_t* frame, int32_t length, bool first) {
  if (first) {
    StartProgressBar(FrameCaption(frame, length));
  } else if (progress_window != 0) {
    platform::PostMessage(progress_window, platform::WM_COMMAND,
                          static_cast<platform::WPARAM>(FramePercent(frame, length) + kProgressBase), 0);
  }
}

}  // namespace

int32_t TdpTransact(int32_t socket, const void* request, int32_t requestLength, void* reply, int32_t replySize,
                    int32_t* received) {
  if (socket == 0) FatalError("TdpTransact, no socket established");
  TdpClientSend(socket, request, requestLength, false);
  uint8_t* buffer = static_cast<uint8_t*>(reply);
  int32_t held = 0;
  bool firstFrame = true;
  for (;;) {
    // Until four bytes have arrived the length is unknown, and the checks on held below keep this
    // 0 from being taken for a real length.
    uint32_t length = held >= 4 ? platform::bytes::GetU32(buffer) : 0;
    // Requiring a length of at least 7 makes sure the tag belongs to this message and not to bytes
    // that follow a shorter one.
    if (held >= 4 && held >= static_cast<int64_t>(length) && length >= 7 && IsProgressFrame(buffer, held)) {
      // A frame is dropped; bytes that came with it start the next message.
      ShowProgress(buffer, static_cast<int32_t>(length), firstFrame);
      firstFrame = false;
      // The ranges may overlap, hence memmove. With 130 bytes held and a frame of 120, the last 10
      // move to the front and held becomes 10.
      std::memmove(buffer, buffer + length, static_cast<size_t>(held - static_cast<int32_t>(length)));
      held -= static_cast<int32_t>(length);
      // Look at the moved bytes before receiving again: they may already be a whole message, after
      // which the server sends nothing more.
      continue;
    }
    if (held >= 4 && held >= static_cast<int64_t>(length)) break;
    // The buffer is full and its message still incomplete, so replySize must cover the longest
    // reply and the longest progress frame. A huge length field ends here too, because the
    // comparison above is made in 64 bits.
    if (held == replySize) FatalError("Server shutdown");
    int32_t got = platform::ReceiveSocket(socket, buffer + held, replySize - held);
    if (got == 0) FatalError("Server shutdown");
    if (got < 0) {
      // Read the error before any other call can replace it. Would-block only means that nothing
      // has arrived yet, so the loop yields and tries again.
      int32_t error = static_cast<int32_t>(platform::GetLastError());
      if (error != kWouldBlock) FatalError("TdpTransact - recv failed because %s", ErrorName(error));
      platform::Sleep(0);
      continue;
    }
    held += got;
  }
  *received = held;
  if (progress_window != 0) {
    // All ones can't be mistaken for a percent, since those run from 10000 to 19999. Clearing the
    // handle makes the next transaction search for its own child's window.
    platform::PostMessage(progress_window, platform::WM_COMMAND, static_cast<platform::WPARAM>(0xFFFFFFFFu), 0);
    progress_window = 0;
  }
  uint32_t length = platform::bytes::GetU32(buffer);
  // Nothing keeps surplus bytes for a later call, so a reply must end exactly where its length
  // says. A length below 4 is caught here as well.
  if (static_cast<uint32_t>(held) > length) {
    FatalError("TdpTransact %d bytes read when %d asked for", held, static_cast<int32_t>(length));
  }
  // The result is 1 on every return, because failures end in FatalError.
  return 1;
}

int32_t TdpFileChunkRequest(const char* fileName, void* reply, int32_t* received, int32_t offset,
                            int32_t continuation) {
  // The name field holds 128 bytes with its terminating zero: longer names are cut.
  constexpr size_t kNameField = 128;
  size_t nameLength = strnlen(fileName, kNameField - 1);
  // The zero fill supplies the name's terminating zero, which the copy below leaves out.
  uint8_t request[kTdpHeaderSize + 8 + kNameField] = {};
  // Fourteen bytes of fixed fields, the name and its zero: "a.txt" makes a request of 20 bytes.
  int32_t length = static_cast<int32_t>(15 + nameLength);
  platform::bytes::PutU32(request, static_cast<uint32_t>(length));
  std::memcpy(request + 4, "03", 2);
  platform::bytes::PutU32(request + 6, static_cast<uint32_t>(offset));
  platform::bytes::PutU32(request + 10, static_cast<uint32_t>(continuation));
  std::memcpy(request + 14, fileName, nameLength);
  return TdpTransact(TdpClientSocket(), request, length, reply, kTdpFileChunkReply, received);
}

uint8_t* TdpSearchRequest(const uint8_t key[56], const uint8_t twoBytes[2], const int32_t values[5], bool code16) {
  // The caller gets a pointer into this one buffer: it must not free it, and the next search
  // overwrites it.
  static uint8_t replyBuffer[kTdpSearchReply];
  uint8_t request[84] = {};
  platform::bytes::PutU32(request, sizeof request);
  std::memcpy(request + 4, code16 ? "16" : "05", 2);
  std::memcpy(request + 6, key, 56);
  std::memcpy(request + 62, twoBytes, 2);
  // The five values fill bytes 64 to 83, the end of the 84-byte request.
  for (int i = 0; i < 5; ++i) platform::bytes::PutU32(request + 64 + 4 * i, static_cast<uint32_t>(values[i]));
  int32_t received = 0;
  TdpTransact(TdpClientSocket(), request, sizeof request, replyBuffer, sizeof replyBuffer, &received);
  // A reply of four bytes is a bare length with nothing behind it, and is reported as null.
  return received > 4 ? replyBuffer : nullptr;
}
