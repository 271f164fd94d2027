// The report's numbered channels: eight output channels (0 is the report output, the others
// files) and eight input channels (0 is the keyboard of the report window, the others
// files); the keys of the window decoded from terminal sequences into report key codes; and
// the terminal and picture calls of character terminals, which have nothing to do here.
//
// Channel numbers index the tables modulo 8; only the exact number 0 means the report output
// or the keyboard. File names are fixed-width fields and go through the path mapper. All of
// it belongs to the report thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What RtGetc answers at the end of a file, on a read error and for a channel never opened.
constexpr int32_t kEndOfChannel = 4;

// The name held in a fixed-width field: cut where only bytes at or below blank (taken as
// signed bytes, so 0x80-0xFF too) follow.
std::string RtTrimBlanks(std::string_view field);

// One byte of printed output: to the report output on channel 0 (an ESC goes out as a
// blank), otherwise into the file buffer of the current channel.
void RtPutChar(uint8_t byte);
// Writes the file buffer to the current channel's file.
void RtFlushOutput();
// Flush, then create or truncate (RtOpenOutput) or append to (RtAppendOutput) the named
// file, mode 0640, for the channel. A file that cannot be opened swallows what is written.
void RtOpenOutput(int32_t channel, std::string_view name);
void RtAppendOutput(int32_t channel, std::string_view name);
// Flush, then print to the channel.
void RtSelectOutput(int32_t channel);
// Flush, close the channel's file (the channel then prints to standard output) and turn
// printing of NULs off.
void RtCloseOutput(int32_t channel);

// Clears the end-of-file flag and opens the named file for reading on the channel.
void RtOpenInput(int32_t channel, std::string_view name);
// Channel 0: the next decoded key. Others: the next byte of the file, or kEndOfChannel with
// the end-of-file flag set.
int32_t RtGetc(int32_t channel);
// 1 after an end of file, else 0.
int32_t RtPushEof();

// Flushes the output and waits for the next byte of the window's keyboard queue.
uint8_t RtGetKey();
// The next key code: RtGetKey's bytes with terminal sequences decoded.
uint8_t RtReadKey();
// The decoding of RtReadKey over any source of bytes.
uint8_t DecodeKey(const std::function<uint8_t()>& next);
// 1 when a key press waits on a terminal standard input, else 0.
int32_t RtConsoleKey();

// Serial port bytes (the host's SerialRead and SerialWrite).
int32_t RtSerialRead(int32_t speed, const char* port);
void RtSerialWrite(uint8_t byte, int32_t speed, const char* port);

// The calls of character terminals and their pictures: there is no terminal, so they do
// nothing, and the video mode reads as 0.
int32_t RtGetVideoMode();
void RtSetVideoMode(int32_t mode);
void RtRestoreVideoMode();
void RtRestoreTerminal();
void RtPlotPixel(int32_t x, int32_t y, int32_t colour);
void RtRawMode(int32_t on);
void RtTerminalName(char* name);
