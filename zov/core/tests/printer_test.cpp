// The value printer's texts for the values that scripts cannot yet make directly.
#include <gtest/gtest.h>

#include <string>

#include "zov/core/output.h"
#include "zov/core/printer.h"
#include "zov/core/value.h"

namespace {

// Collects the printed text in memory and can pose as a file, because the printer treats byte
// values differently there.
class CaptureSink : public OutputSink {
 public:
  explicit CaptureSink(bool is_file) : is_file_(is_file) {}
  void Write(const char* bytes, int32_t length) override { text.append(bytes, static_cast<size_t>(length)); }
  bool IsFile() const override { return is_file_; }
  void Flush() override {}
  std::string text;

 private:
  bool is_file_;
};

std::string Printed(RV value, bool toFile = false) {
  CaptureSink sink(toFile);
  SetOutputSink(&sink);
  PrintValue(value);
  // The sink lives only in this call, so it is deselected before it is destroyed.
  SetOutputSink(nullptr);
  return sink.text;
}

TEST(Printer, ByteValuesDumpInHexOrGoRawToAFile) {
  std::string bytes = "0123456789ABCDEF\x01xyz";
  RV value = Protect(MakeByte(bytes.data(), 20));
  // Rows hold 16 bytes and start with a decimal offset, so the second is 0016. Its 12 missing
  // bytes are padded with three spaces each, 36 in all, and byte 1 shows as a dot. An empty value
  // still prints one row, with 16 times 3 spaces.
  EXPECT_EQ(Printed(value),
            "0000 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 0123456789ABCDEF\r\n"
            "0016 01 78 79 7A " + std::string(36, ' ') + ".xyz\r\n");
  EXPECT_EQ(Printed(value, true), bytes);
  EXPECT_EQ(Printed(MakeByte("", 0)), "0000 " + std::string(48, ' ') + "\r\n");
  Pop();
}

TEST(Printer, ScalarsAndMarkers) {
  struct Row {
    RV value;
    const char* text;
  };
  // The time is in seconds: 3725 is 3600 + 2 * 60 + 5.
  const Row rows[] = {
      {MakeNumeric(1.5), "1.500000"},   {MakeInteger(7), "7"},     {MakeTime(3725), "01:02:05"},
      {MakeUndef(), "$undef$"},         {MakeInteger64(-5000000000LL), "-5000000000"},
      {MakeRes(nullptr), "$res$"},      {MakeDummy(), ""},
  };
  for (const Row& row : rows) EXPECT_EQ(Printed(row.value), row.text);
}

TEST(Printer, LvAndArrayWithAnEmptySlot) {
  EXPECT_EQ(Printed(MakeLv(MakeString("a"))), "$lv(a)");
  RV array = Protect(MakeArray(3));
  // Slot 1 is left empty and prints as nothing, but keeps its separators.
  ArraySlots(AsArray(array))[0] = MakeLv(MakeInteger(1));
  ArraySlots(AsArray(array))[2] = MakeLv(MakeInteger(3));
  EXPECT_EQ(Printed(array), "[$lv(1), , $lv(3)]");  // slots hold cells
  Pop();
}

TEST(Printer, DeeplyNestedTupleDoesNotExhaustTheStack) {
  RV value = Protect(MakeTuple());
  for (int i = 0; i < 200000; i++) {
    RV outer = Protect(MakeTuple());
    AppendValue(outer, value);
    // Both roots are dropped and the outer tuple is protected again with no allocation in between,
    // so the root stack stays one entry deep at any nesting.
    Pop();
    Pop();
    value = Protect(outer);
  }
  // The innermost tuple and its 200000 wrappers each print just two parentheses.
  EXPECT_EQ(Printed(value).size(), 2u * 200001);
  Pop();
}

}  // namespace
