// The report's file channels and the key decoder, in process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reports/runtime/channels.h"
#include "reports/runtime/system.h"

namespace {

std::string Scratch(const std::string& name) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("channels-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A fixed-width field holding the name, blank-padded as report code keeps it.
std::string Field(const std::string& name, size_t width) { return name + std::string(width - name.size(), ' '); }

TEST(ReportChannels, OutputGoesToTheTrimmedNameWithModeRwRNone) {
  std::string name = Scratch("out.txt");
  // A 20-character field would not hold the scratch path; the trailing blanks are the point.
  RtOpenOutput(3, Field(name, name.size() + 20));
  RtSelectOutput(3);
  for (char c : std::string("abc")) RtPutChar(static_cast<uint8_t>(c));
  RtSelectOutput(0);
  RtCloseOutput(3);
  EXPECT_EQ(FileText(name), "abc");
  struct stat info{};
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  // Appending keeps what is there; more than one buffer of output arrives whole.
  RtAppendOutput(11, name);  // channel 11 is channel 3
  RtSelectOutput(3);
  for (int i = 0; i < 5000; ++i) RtPutChar(static_cast<uint8_t>('0' + i % 10));
  RtSelectOutput(0);
  RtCloseOutput(3);
  std::string text = FileText(name);
  ASSERT_EQ(text.size(), 5003u);
  EXPECT_EQ(text.substr(0, 6), "abc012");
  EXPECT_EQ(text.substr(5001), "89");
}

TEST(ReportChannels, AFileOfOneByteMoreThanABufferReadsWholeThenFour) {
  std::string name = Scratch("in.bin");
  std::string bytes;
  for (int i = 0; i < 1025; ++i) bytes += static_cast<char>(i * 7);
  std::ofstream(name, std::ios::binary) << bytes;

  RtOpenInput(3, Field(name, name.size() + 5));
  EXPECT_EQ(RtPushEof(), 0);
  std::string got;
  for (int i = 0; i < 1025; ++i) got += static_cast<char>(RtGetc(3));
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(RtPushEof(), 0);
  EXPECT_EQ(RtGetc(3), kEndOfChannel);
  EXPECT_EQ(RtPushEof(), 1);
  // The channel stays at its end.
  EXPECT_EQ(RtGetc(3), kEndOfChannel);

  // Opening clears the flag; a channel never opened, and a file that is not there, end at once.
  RtOpenInput(5, Scratch("missing"));
  EXPECT_EQ(RtPushEof(), 0);
  EXPECT_EQ(RtGetc(5), kEndOfChannel);
  EXPECT_EQ(RtPushEof(), 1);
  RtFlags().endOfFile = false;
  EXPECT_EQ(RtGetc(6), kEndOfChannel);
  EXPECT_EQ(RtPushEof(), 1);
}

TEST(ReportChannels, NamesEndAtTheirLastByteAboveBlankTakenAsSigned) {
  struct Case {
    std::string field;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"abc   ", "abc"},
      {"a b\t\r\n", "a b"},
      {std::string("ab\0\0", 4), "ab"},
      {"ab\xE9\xFF ", "ab"},  // bytes from 0x80 are below blank as signed bytes
      {"\xE9x ", "\xE9x"},
      {"    ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RtTrimBlanks(c.field), c.name) << c.field;
}

TEST(ReportKeys, TerminalSequencesDecodeToReportKeyCodes) {
  struct Case {
    std::string bytes;
    uint8_t key;
  };
  const std::vector<Case> cases = {
      {"\x1b[17~", 0x91},         {"\x1b[A", 0x1C},     {"\x1bOP", 0xA3},     {"\x9b" "2~", 0x82},
      {"\x1b[383~", 0xFF},        // the low byte of the number, bit 7 set
      {"\x1b[3Y", 0xA3},          {"\x1b[Z", 'Z'},      {"\x1bOA", 0xA0},     {"\x1bOb", 'b'},
      {"\x1bJ", 0x85},            {"\x1bq", 0x82},      {"\x1bx", 'x'},
      {"\x01" "Fz", 0x91},        {"\x01@\r", 0x93},    {"\x01zq", 'z'},
      {"\x0b", 0x1C},             {"\x0c", 0x1E},       {"\x93", 147},        {"a", 'a'},
  };
  for (const Case& c : cases) {
    size_t at = 0;
    uint8_t key = DecodeKey([&] { return at < c.bytes.size() ? static_cast<uint8_t>(c.bytes[at++]) : uint8_t{0}; });
    EXPECT_EQ(key, c.key) << testing::PrintToString(c.bytes);
    EXPECT_EQ(at, c.bytes.size()) << "bytes taken for " << testing::PrintToString(c.bytes);
  }
}

}  // namespace
