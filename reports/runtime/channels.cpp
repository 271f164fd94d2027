// The report's channels, the key decoder and the terminal calls that do nothing.
#include "reports/runtime/channels.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/paths/paths.h"
#include "reports/runtime/hostservices.h"
#include "reports/runtime/output.h"
#include "reports/runtime/serialline.h"
#include "reports/runtime/system.h"

namespace {

// Routes printed bytes and character reads by channel number through one static state record. File
// output gathers in a single buffer shared by the channels, so selecting, opening and closing a
// channel each flush it first, while its bytes still belong to the current one. Input files have a
// buffer per channel, refilled when it runs dry. Keys take another path: RtReadKey hands RtGetKey
// to DecodeKey, which pulls as many bytes as one sequence needs and answers a single key code.
constexpr int32_t kChannels = 8;
constexpr int32_t kOutputBufferSize = 2048;
constexpr int32_t kInputBufferSize = 1024;
constexpr int kStandardOutput = 1;
constexpr int kNotOpen = -1;
constexpr mode_t kOutputMode = 0640;
constexpr uint8_t kEscape = 27;
constexpr char kBlank = ' ';

// The unread bytes start at position. A refill happens only when unread is 0, so no byte is
// overwritten before it is handed out.
struct InputChannel {
  char buffer[kInputBufferSize];
  int32_t position = 0;
  int32_t unread = 0;
  int descriptor = kNotOpen;
};

// An output slot holds 1 until a file is opened on it, and a negative value after a failed open.
// The current channel is kept as given, not reduced to a slot, because RtPutChar must tell 0 from
// 8.
struct Channels {
  int output[kChannels] = {kStandardOutput, kStandardOutput, kStandardOutput, kStandardOutput,
                           kStandardOutput, kStandardOutput, kStandardOutput, kStandardOutput};
  int32_t current = 0;
  char buffer[kOutputBufferSize];
  int32_t filled = 0;
  InputChannel input[kChannels];
};

Channels& State() {
  static Channels channels;
  return channels;
}

// A remainder of a negative number is not positive in C++, hence the second step: -1 gives -1,
// then 7, then 7.
int32_t Slot(int32_t channel) { return ((channel % kChannels) + kChannels) % kChannels; }

// The mapped file name, or nullopt for a name the mapper refuses.
std::optional<std::string> FileName(std::string_view field) { return platform::MapPath(RtTrimBlanks(field)); }

int OpenMapped(std::string_view field, int flags) {
  std::optional<std::string> name = FileName(field);
  if (!name) return kNotOpen;
  int descriptor;
  do {
    // O_CLOEXEC keeps the file from passing to a program started by exec; the mode counts only
    // when O_CREAT makes the file.
    descriptor = open(name->c_str(), flags | O_CLOEXEC, kOutputMode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Several slots can hold standard output at once, so it is never closed here.
void CloseOutputFile(int& descriptor) {
  if (descriptor != kStandardOutput && descriptor >= 0) close(descriptor);
  descriptor = kStandardOutput;
}

void OpenOutputFile(int32_t channel, std::string_view name, int flags) {
  // Bytes printed so far must reach the old file before its descriptor is closed and the slot
  // changes.
  RtFlushOutput();
  int& descriptor = State().output[Slot(channel)];
  CloseOutputFile(descriptor);
  descriptor = OpenMapped(name, O_WRONLY | O_CREAT | flags);
}

// A CSI sequence after its introducer: decimal digits, then the final byte.
uint8_t DecodeCsi(const std::function<uint8_t()>& next) {
  uint32_t n = 0;
  uint8_t f = next();
  // For ESC [ 5 ~ n becomes 5 and f ends as '~', giving 5 | 0x80 = 0x85, the same code as final
  // byte 'I'. The other final bytes ignore n.
  for (; f >= '0' && f <= '9'; f = next()) n = n * 10 + (f - '0');
  switch (f) {
    case '~': return static_cast<uint8_t>(n | 0x80);
    case 'A': return 0x1C;
    case 'B': return 0x1D;
    case 'C': return 0x1E;
    case 'D': return 0x1F;
    case 'F': return 0xA3;
    case 'G': return 0x86;
    case 'H': return 0xA4;
    case 'I': return 0x85;
    case 'L': return 0x82;
    case 'M': return 0x93;
    case 'N': return 0x9C;
    case 'O': return 0x9F;
    case 'P': return 0x97;
    case 'Q': return 0x95;
    case 'R': return 0x98;
    case 'S': return 0x91;
    case 'T': return 0xA1;
    case 'U': return 0x9A;
    case 'V': return 0x9D;
    case 'W': return 0x99;
    case 'X': return 0xA0;
    case 'Y': return 0xA3;
    default: return f;
  }
}

// Takes the byte after ESC O. The letters differ from those of DecodeCsi: 'P' is 0xA3 here and
// 0x97 there, so the two tables cannot be merged.
uint8_t DecodeSs3(uint8_t f) {
  switch (f) {
    case 'P': return 0xA3;
    case 'Q': return 0x9C;
    case 'R': return 0x9F;
    case 'S': return 0x97;
    case 'T': return 0x95;
    case 'U': return 0x98;
    case 'V': return 0x91;
    case 'W': return 0xA1;
    case 'X': return 0x9A;
    case 'Y': return 0x9D;
    case 'Z': return 0x99;
    case 'A': return 0xA0;
    default: return f;
  }
}

// After an ESC another byte is always awaited. One that starts no known sequence is answered in
// its place, so ESC ESC gives 27.
uint8_t DecodeEscape(const std::function<uint8_t()>& next) {
  uint8_t b = next();
  switch (b) {
    case '[': return DecodeCsi(next);
    case 'O': return DecodeSs3(next());
    case 'J': return 0x85;
    case 'K': return 0x86;
    case 'q': return 0x82;
    case 'T': return 0xA3;
    default: return b;
  }
}

// Ctrl-A and two bytes, of which the second means nothing.
uint8_t DecodeControlA(const std::function<uint8_t()>& next) {
  uint8_t b1 = next();
  // Taken even when b1 is unknown; left in the source, it would be read as the next key.
  next();
  switch (b1) {
    case 'F': return 0x91;
    case '@': return 0x93;
    case 'D': return 0x95;
    case 'C': return 0x97;
    case 'E': return 0x98;
    case 'H': return 0x9A;
    case 'G': return 0xA1;
    case 'I': return 0x9D;
    case 'A': return 0x9C;
    case 'B': return 0x9F;
    case 'J': return 0x99;
    case 'K': return 0xA0;
    default: return b1;
  }
}

int32_t ReadFileChannel(InputChannel& channel) {
  if (channel.unread == 0 && channel.descriptor != kNotOpen) {
    ssize_t got;
    do {
      got = read(channel.descriptor, channel.buffer, sizeof channel.buffer);
    } while (got < 0 && errno == EINTR);
    channel.position = 0;
    // A read error counts as the end of the file. The descriptor is closed at once, so later calls
    // answer the end without reading again.
    channel.unread = got > 0 ? static_cast<int32_t>(got) : 0;
    if (channel.unread == 0) {
      close(channel.descriptor);
      channel.descriptor = kNotOpen;
    }
  }
  if (channel.unread == 0) {
    RtFlags().endOfFile = true;
    return kEndOfChannel;
  }
  --channel.unread;
  // The cast makes bytes 0x80 to 0xFF come back as 128 to 255 rather than negative. A byte 4
  // equals kEndOfChannel, and only the end-of-file flag tells them apart.
  return static_cast<uint8_t>(channel.buffer[channel.position++]);
}

}  // namespace

std::string RtTrimBlanks(std::string_view field) {
  size_t end = field.size();
  while (end > 0 && static_cast<int8_t>(field[end - 1]) <= static_cast<int8_t>(kBlank)) --end;
  return std::string(field.substr(0, end));
}

void RtPutChar(uint8_t byte) {
  Channels& channels = State();
  if (channels.current == 0) {
    // Byte 27 marks a command line in the report output, so printed data must not carry it.
    OutChar(byte == kEscape ? kBlank : byte);
    return;
  }
  // Emptying a full buffer before storing keeps the index within 0 to 2047.
  if (channels.filled == kOutputBufferSize) RtFlushOutput();
  channels.buffer[channels.filled++] = static_cast<char>(byte);
}

void RtFlushOutput() {
  Channels& channels = State();
  int descriptor = channels.output[Slot(channels.current)];
  // A file that could not be opened swallows its output, as a failed write would.
  for (int32_t done = 0; done < channels.filled && descriptor >= 0;) {
    ssize_t went = write(descriptor, channels.buffer + done, static_cast<size_t>(channels.filled - done));
    if (went < 0 && errno == EINTR) continue;
    if (went <= 0) break;
    // A write may take only part of the bytes; the next round goes on from there.
    done += static_cast<int32_t>(went);
  }
  // Bytes that could not be written are dropped too, which leaves room for RtPutChar to store the
  // next one.
  channels.filled = 0;
}

void RtOpenOutput(int32_t channel, std::string_view name) { OpenOutputFile(channel, name, O_TRUNC); }

void RtAppendOutput(int32_t channel, std::string_view name) { OpenOutputFile(channel, name, O_APPEND); }

void RtSelectOutput(int32_t channel) {
  RtFlushOutput();
  State().current = channel;
}

void RtCloseOutput(int32_t channel) {
  RtFlushOutput();
  // The current channel stays selected. If it is the one closed, what is printed next goes to
  // standard output.
  CloseOutputFile(State().output[Slot(channel)]);
  RtFlags().printNuls = false;
}

void RtOpenInput(int32_t channel, std::string_view name) {
  // The flag is shared by the input channels, so opening one also clears an end met on another.
  RtFlags().endOfFile = false;
  InputChannel& input = State().input[Slot(channel)];
  // A channel opened again starts afresh: its old file and unread bytes go.
  if (input.descriptor != kNotOpen) close(input.descriptor);
  input.position = input.unread = 0;
  int descriptor = OpenMapped(name, O_RDONLY);
  input.descriptor = descriptor < 0 ? kNotOpen : descriptor;
}

int32_t RtGetc(int32_t channel) {
  if (channel == 0) return RtReadKey();
  return ReadFileChannel(State().input[Slot(channel)]);
}

int32_t RtPushEof() { return RtFlags().endOfFile ? 1 : 0; }

uint8_t RtGetKey() {
  RtFlushOutput();
  return ViewerGetKey();
}

uint8_t DecodeKey(const std::function<uint8_t()>& next) {
  uint8_t c = next();
  switch (c) {
    // 0x9B is the one-byte form of ESC [, so no '[' is expected after it.
    case 0x9B: return DecodeCsi(next);
    case kEscape: return DecodeEscape(next);
    case 0x01: return DecodeControlA(next);
    case 0x0B: return 0x1C;
    case 0x0C: return 0x1E;
    default: return c;
  }
}

uint8_t RtReadKey() { return DecodeKey(RtGetKey); }

int32_t RtConsoleKey() { return ConsoleKeyWaiting(); }

int32_t RtSerialRead(int32_t speed, const char* port) { return SerialRead(speed, port); }

void RtSerialWrite(uint8_t byte, int32_t speed, const char* port) { SerialWrite(byte, speed, port); }

int32_t RtGetVideoMode() { return 0; }
void RtSetVideoMode(int32_t) {}
void RtRestoreVideoMode() {}
void RtRestoreTerminal() {}
void RtPlotPixel(int32_t, int32_t, int32_t) {}
void RtRawMode(int32_t) {}
void RtTerminalName(char*) {}
