// Line, segment, token, tag and byte-block readers. All but token start with a fresh read;
// token starts from the character the last reader left in the file's look-ahead slot.
#include "zov/builtins/text_readers.h"

#include <cctype>
#include <vector>

#include "common/bufstream.h"
#include "platform/base/cp1252.h"
#include "platform/files/file.h"
#include "zov/builtins/reader_input.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

constexpr const char* kClosedFile = "Attempt to read from closed file";
constexpr size_t kSegmentElementLimit = 1022;
constexpr size_t kTokenLimit = 127;
constexpr size_t kHtmlTextLimit = 8190;
constexpr size_t kHtmlNameLimit = 126;

bool IsWhite(int32_t c) { return c >= 0 && c <= 32; }
int32_t Lower(int32_t c) { return platform::Cp1252Lower(static_cast<uint8_t>(c)); }
int32_t Upper(int32_t c) { return platform::Cp1252Upper(static_cast<uint8_t>(c)); }
bool IsWordCharacter(int32_t c) { return std::isalnum(c) || c == '-' || c == '#' || c == '.' || c == '_'; }

// Skips white space from c onward, stopping at the end of the file; answers the first
// other character (or the end code).
int32_t SkipWhite(FileValue* file, int32_t c) {
  while (IsWhite(c) && !IsEndOfFile(file, c)) c = ReadCharacter(file);
  return c;
}

// Reads past a comment whose "/*" was just read, up to and including its "*/".
void SkipComment(FileValue* file) {
  int32_t c = ReadCharacter(file);
  while (!IsEndOfFile(file, c)) {
    if (c != '*') {
      c = ReadCharacter(file);
      continue;
    }
    while (c == '*') c = ReadCharacter(file);
    if (c == '/') return;
  }
}

// Gathers characters up to the closing quote (consumed), lower-cased.
std::string QuotedToken(FileValue* file, int32_t quote) {
  LimitedText token(kTokenLimit);
  for (int32_t c = ReadCharacter(file); c != quote && !IsEndOfFile(file, c); c = ReadCharacter(file))
    token.Add(Lower(c));
  file->current = 0;
  return token.Text();
}

// A run of word characters starting with c; the character after it stays in the slot.
std::string WordToken(FileValue* file, int32_t c) {
  LimitedText token(kTokenLimit);
  for (; IsWordCharacter(c); c = ReadCharacter(file)) token.Add(Lower(c));
  return token.Text();
}

std::string NextToken(FileValue* file) {
  int32_t c = SkipWhite(file, file->current);
  if (c == '/') {
    c = ReadCharacter(file);
    if (c != '*') return "/";
    SkipComment(file);
    c = SkipWhite(file, ReadCharacter(file));
  }
  if (IsEndOfFile(file, c)) return std::string(1, static_cast<char>(kBufStreamEnd));
  if (c == '"' || c == '\'') return QuotedToken(file, c);
  if (IsWordCharacter(c)) return WordToken(file, c);
  // Punctuation, and any other character that starts no word, is a token of its own.
  file->current = 0;
  return std::string(1, static_cast<char>(Lower(c)));
}

// Appends the strings to a new tuple and answers it.
RV StringsTuple(const std::vector<std::string>& strings) {
  RV tuple = Protect(MakeTuple());
  for (const std::string& text : strings) AppendValue(tuple, StringValue(text));
  return Unprotect1(tuple);
}

// One tag and the text before it; an empty list at the end of the file and for text that
// no tag follows.
std::vector<std::string> NextTag(FileValue* file) {
  std::vector<std::string> parts;
  LimitedText text(kHtmlTextLimit);
  int32_t c = ReadCharacter(file);
  for (; c != '<'; c = ReadCharacter(file)) {
    if (IsEndOfFile(file, c)) return parts;
    if (c != '\r') text.Add(c);
  }
  LimitedText name(kHtmlNameLimit);
  c = SkipWhite(file, ReadCharacter(file));
  for (; !IsWhite(c) && c != '>'; c = ReadCharacter(file)) name.Add(Upper(c));
  parts.push_back(text.Text());
  parts.push_back(name.Text());
  if (c == '>' || IsEndOfFile(file, c)) return parts;
  for (;;) {
    LimitedText attribute(kHtmlTextLimit);
    bool in_double = false, in_single = false;
    c = SkipWhite(file, ReadCharacter(file));
    for (; in_double || in_single || (!IsWhite(c) && c != '>'); c = ReadCharacter(file)) {
      if (IsEndOfFile(file, c)) return parts;
      if (c == '"') in_double = !in_double;
      if (c == '\'') in_single = !in_single;
      attribute.Add(c);
    }
    if (IsEndOfFile(file, c)) return parts;
    parts.push_back(attribute.Text());
    if (c == '>') return parts;
  }
}

// One segment's elements: '+' separates them, an apostrophe ends the segment.
std::vector<std::string> NextSegment(FileValue* file) {
  std::vector<std::string> elements;
  int32_t c = SkipWhite(file, ReadCharacter(file));
  if (IsEndOfFile(file, c)) return elements;
  LimitedText element(kSegmentElementLimit);
  for (; c != '\'' && !IsEndOfFile(file, c); c = ReadCharacter(file)) {
    if (c == '+') {
      elements.push_back(element.Text());
      element.Clear();
    } else {
      element.Add(c);
    }
  }
  if (!element.Empty()) elements.push_back(element.Text());
  return elements;
}

}  // namespace

RV LinNode(Operand* operand, Operand*) {
  FileValue* file = ReaderFileArgument(operand, "lin requires file object", kClosedFile);
  std::string line;
  for (int32_t c = ReadCharacter(file); c != '\n' && !IsEndOfFile(file, c); c = ReadCharacter(file))
    if (c != '\r') line += static_cast<char>(c);
  RV result = StringValue(line);
  Pop();
  return result;
}

RV SegmentNode(Operand* operand, Operand*) {
  FileValue* file = ReaderFileArgument(operand, "segment requires file object", kClosedFile);
  RV result = StringsTuple(NextSegment(file));
  Pop();
  return result;
}

RV TokenNode(Operand* operand, Operand*) {
  FileValue* file =
      ReaderFileArgument(operand, "token requires file object", "token Attempt to read from closed file");
  RV result = StringValue(NextToken(file));
  Pop();
  return result;
}

RV HtmltagNode(Operand* operand, Operand*) {
  FileValue* file = ReaderFileArgument(operand, "htmltag requires file object", kClosedFile);
  RV result = StringsTuple(NextTag(file));
  Pop();
  return result;
}

// Reads count bytes at offset straight from the file, past the stream's buffer. Bytes the
// file cannot supply are 0. An output file is not read: moving its handle would send its
// pending bytes to the wrong place.
RV BinNode(Operand* operand, Operand*) {
  auto [arguments, stream, offset, count] = Arguments<FILE_RV, REF_RV, REF_RV>(operand, "bin");
  if (!stream) ExecError("%s line %d, %s", operand->file, operand->line, kClosedFile);
  if (count < 0) ExecError("%s line %d, bin of a negative count %d", operand->file, operand->line, count);
  Protect(arguments);
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (!stream->output &&
      platform::SeekFile(stream->file, static_cast<uint32_t>(offset), platform::SeekOrigin::kBegin) >= 0) {
    uint32_t filled = 0, got = 0;
    while (filled < bytes.size() &&
           platform::ReadFile(stream->file, bytes.data() + filled, static_cast<uint32_t>(bytes.size()) - filled, &got) &&
           got > 0)
      filled += got;
  }
  RV result = MakeByte(bytes.data(), count);
  Pop();
  return result;
}
