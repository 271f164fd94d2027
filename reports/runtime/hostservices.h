// Services of the report host that report code calls as plain functions: keys, questions
// and messages over the report window, folders, and the small field helpers of report
// pages. Fields are fixed-width, blank-padded runs of bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The folder above the program's own folder, ending with a backslash ("C:\Sys\" for the
// program C:\Sys\Reports\x.exe; a quoted program path keeps its blanks).
std::string ProgramFolder();
// The Windows version as major x 100 + minor: 501, of the NT line.
int32_t WindowsVersion();
bool IsWindowsNT();
bool IsWindows9x();

// Ends the text run printed so far (so it shows) and waits for the next key code or
// character of the keyboard queue.
uint8_t ViewerGetKey();
// Sends pending output; 1 when a key press waits on a terminal standard input, else 0 (no
// terminal: 0). When the input cannot be read the report ends with exit code 1.
int32_t ConsoleKeyWaiting();
// Tells every other program of the desktop, by the registered message "NrvActionExit", that
// the action server is going; a hung receiver is passed over.
void BroadcastActionExit();

// A Yes/No box over the report window captioned "Question"; answers the button.
int32_t AskQuestion(const char* text);
// An OK/Cancel box captioned "Message" with a warning icon; answers the button.
int32_t ShowMessage(const char* text);
void MinimiseWindow();
// USERPROFILE (or the Windows folder without it) followed by "\Desktop".
std::string DesktopFolder();
// The open-file and the save-file dialog over the report window, titled and starting in
// the folder given (empty: the current one), with one filter; the chosen name (up to 256
// characters) or none. Saving over a file asks first.
std::optional<std::string> ChooseOpenFile(const char* title, const char* folder, const char* filterName,
                                          const char* filterPattern);
std::optional<std::string> ChooseSaveFile(const char* title, const char* folder, const char* filterName,
                                          const char* filterPattern);
// Deletes the file: true when it was deleted.
bool RemoveFile(const char* name);
// The days of months 0-11 (February always 28); 0 outside them.
int32_t DaysInMonthTable(int32_t month);

// Blanks from the NUL-terminated text's end to `width` characters (no NUL remains).
void PadWithBlanks(char* text, int32_t width);
// 1 when the first n bytes are equal, else 0.
int32_t SameBytes(const char* a, const char* b, int32_t n);
// The first two characters read as up to two decimal digits: a non-digit first character
// gives the second's digit, or 0.
int32_t TwoDigitValue(const char* text);
// Removes leading blanks (at most width - 1), blank-filling the end.
void SkipLeadingBlanks(std::span<char> field);
// After SkipLeadingBlanks keeps the leading run of letters and digits (at least the first
// character) and blanks the rest.
void KeepFirstWord(std::span<char> field);
// After SkipLeadingBlanks removes the leading run of letters and digits and one blank after
// it (a field that starts with another character loses that character).
void DropFirstWord(std::span<char> field);
// A field of `width` bytes followed by `following` bytes: those bytes move left over the
// field's trailing blanks, and the end is blank-filled.
void CloseUpField(char* buffer, int32_t width, int32_t following);
