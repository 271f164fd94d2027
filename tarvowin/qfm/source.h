// The form source reader: the form file and the files it includes, read a character at a
// time from the action server ("03" requests) or from their copies in the folder QfmCache,
// with the line each file has reached and the text of the current line.
#pragma once
#include <cstdint>
#include <string>

// The form file and at most ten nested includes beneath it.
constexpr int32_t kMaxIncludeDepth = 10;

// Starts reading the form file, named as the server knows it; nothing is fetched before
// the first character is asked for.
void BeginFormSource(const char* formName);
// The folder part of the form file's name with its separator ("forms\" for
// "forms\main.qfm"; empty without one): include names are taken from there.
std::string FormFolder();

// The next character of the innermost file as a signed value (bytes of 128 and more come
// out negative), or -1 at its end. Every newline delivered counts a line.
int32_t FetchQfmFile();
// Gives back the character FetchQfmFile just returned (and its line, for a newline), so
// that the innermost file delivers it again; nothing after an end of file.
void UnreadQfmChar();
// Opens the next include level; "Too deep include nesting" ends the client when ten are
// open beneath the form file. The line counter starts again from 0.
void PushInclude(const std::string& path);
// Closes the innermost include level; the line counter goes back to where the including
// file stood at its directive.
void PopInclude();
int32_t IncludeDepth();

// The line counter of the innermost file: newlines delivered so far.
int32_t QfmLine();

// The name of the file being read and the current line's text as far as it has been read.
const char* CurrentSourceName();
const char* SourceLineText();
