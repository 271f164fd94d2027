// Comma-separated fields read on input channel 1: quotes, cut fields, terminators and the
// end of the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reports/runtime/channels.h"
#include "reports/runtime/csvfield.h"

namespace {

// One field as a read left it. Equality covers the text and the terminator, so comparing two
// vectors of fields checks padding, terminators and the number of fields at once.
struct Field {
  std::string text;
  int32_t last;  // CsvLastChar after it
  bool operator==(const Field&) const = default;
};

// gtest finds this overload by the type's namespace and uses it for failed comparisons, which then
// show the padded text in quotes and the terminator as a number.
void PrintTo(const Field& field, std::ostream* out) { *out << '"' << field.text << "\" " << field.last; }

// Opens a file of these bytes on channel 1 and reads `count` fields of `width` characters.
std::vector<Field> ReadFields(const std::string& bytes, int32_t width, int32_t count) {
  std::filesystem::path name = std::filesystem::temp_directory_path() / ("csv-" + std::to_string(getpid()));
  // The unnamed stream closes at the end of this statement, so the bytes are in the file before
  // the channel opens it.
  std::ofstream(name, std::ios::binary) << bytes;
  RtOpenInput(1, name.string());
  std::vector<Field> fields;
  for (int32_t i = 0; i < count; ++i) {
    // The filler is no blank, so a read that left part of the width unwritten would show as "#" in
    // the comparison.
    std::string text(static_cast<size_t>(width), '#');
    ReadCsvField(text.data(), width);
    // The next read overwrites CsvLastChar, so it is copied together with the text it belongs to.
    fields.push_back({text, CsvLastChar});
  }
  std::filesystem::remove(name);
  return fields;
}

constexpr int32_t kEnd = kEndOfChannel;

// Cut fields differ by their quotes. At width 3, "12345,6" gives "123", drops "45" and the comma,
// and goes on at "6"; "'abcdef,gh',x" gives "abc" and goes on at "gh'", because the skip no longer
// knows about quotes.
TEST(ReadCsvField, QuotedPlainEmptyAndCutFields) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t width;
    std::vector<Field> fields;
  } cases[] = {
      {"single quotes",
       "abc,'x,''y''',,d\r\n",
       6,
       {{"abc   ", ','}, {"x,'y' ", ','}, {"      ", ','}, {"d     ", '\n'}, {"      ", kEnd}}},
      {"double quotes",
       "\"x,\"\"y\"\"\",\"a\nb\"\r\n",
       6,
       {{"x,\"y\" ", ','}, {"a\nb   ", '\n'}}},
      {"a plain field cut at its width consumes its comma", "12345,6\n", 3, {{"123", ','}, {"6  ", '\n'}}},
      {"a quoted field cut at its width skips to the next comma, even inside the quotes",
       "'abcdef,gh',x\n",
       3,
       {{"abc", ','}, {"gh'", ','}, {"x  ", '\n'}}},
      {"leading blanks are kept", " a , b\n", 4, {{" a  ", ','}, {" b  ", '\n'}}},
      {"text after a closing quote is skipped", "'ab'cd,e", 4, {{"ab  ", ','}, {"e   ", kEnd}}},
      {"the last field without a line end", "a,b", 2, {{"a ", ','}, {"b ", kEnd}, {"  ", kEnd}}},
      {"an open quote ends at the end of the file", "'abc", 5, {{"abc  ", kEnd}}},
      {"an empty file", "", 2, {{"  ", kEnd}}},
  };
  // As many fields are read as the case lists, so reads past the last field need rows of their
  // own: blanks with kEnd.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFields(c.bytes, c.width, static_cast<int32_t>(c.fields.size())), c.fields) << c.what;
  }
}

// The read of "a\n" stops at the line end and has not met the end of the file, so the flag is 0.
// The read of "a" runs into the end, and the flag must still be 1 after it returns.
TEST(ReadCsvField, TheEndOfTheFileStaysSetForTheCaller) {
  ReadFields("a\n", 2, 1);
  EXPECT_EQ(RtPushEof(), 0);
  ReadFields("a", 2, 1);
  EXPECT_EQ(RtPushEof(), 1);
}

}  // namespace
