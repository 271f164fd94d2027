// The spreadsheet export's rows: how a text item is cut into typed cells by the column
// widths, and which items make no row.
#include <gtest/gtest.h>

#include "zov/window/display_list.h"
#include "zov/window/spreadsheet_export.h"

namespace {

// Builds an item without a window. The flags default to 0, which is an item with no export
// restriction.
DisplayItem TextItem(const std::string& text, uint16_t flags = 0) {
  DisplayItem item;
  item.kind = kItemText;
  item.flags = flags;
  item.data = TextData{text};
  return item;
}

using Row = std::vector<ExportCell>;

}  // namespace

TEST(SpreadsheetExport, ATextIsCutByTheWidthsIntoTypedCells) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int32_t> widths;
    // The expected row has one cell more than there are widths, and the last cell takes what is
    // left. With widths 5 and 3, "Alpha  12 rest of line" gives "Alpha", then "  1" read as the
    // integer 1, then "2 rest of line". An empty pair of braces is a cell that got no text.
    Row row;
  } cases[] = {
      {"widths 5 and 3", "Alpha  12 rest of line", {5, 3}, {std::string("Alpha"), 1, std::string("2 rest of line")}},
      {"no widths: the whole text", "  Total due ", {}, {std::string("  Total due ")}},
      {"a decimal number", "3.5", {}, {3.5}},
      {"an integer with leading blanks", "   42", {}, {42}},
      {"trailing blanks and controls dropped", "ab \t\x01" "cd", {5}, {std::string("ab"), std::string("cd")}},
      {"an all-blank piece keeps one blank", "     x", {5}, {std::string(" "), std::string("x")}},
      {"a short text fills the first columns", "abc", {5, 3}, {std::string("abc"), {}, {}}},
      {"an integer too large for 32 bits is a number", "4294967296", {}, {4294967296.0}},
      {"infinity stays a text", "inf", {}, {std::string("inf")}},
      {"a number with a trailing word is a text", "12 boxes", {}, {std::string("12 boxes")}},
      {"an empty text gives an empty row", "", {3}, {{}, {}}},
  };
  for (const Case& c : cases) {
    std::optional<Row> row = ExportLineCells(TextItem(c.text), c.widths, false);
    // The optional must hold a row before it is dereferenced, so a missing row ends the test here
    // with the case's name.
    ASSERT_TRUE(row) << c.what;
    EXPECT_EQ(*row, c.row) << c.what;
  }
}

TEST(SpreadsheetExport, OnlyExportedTextItemsMakeRows) {
  // An item with kIfText100 makes no row even when the last argument is false.
  EXPECT_FALSE(ExportLineCells(TextItem("Total", kIfText100), {}, false));
  // kIfExcluded alone does not suppress the row. The same item is dropped only when the last
  // argument is true, as the next check shows.
  EXPECT_TRUE(ExportLineCells(TextItem("Name", kIfExcluded), {}, false));
  EXPECT_FALSE(ExportLineCells(TextItem("Name", kIfExcluded), {}, true));
  DisplayItem rectangle;
  rectangle.kind = kItemRectangle;
  // The data is set to match the kind, so the item is a well-formed rectangle and is turned down
  // for not being text.
  rectangle.data = ShapeData{};
  EXPECT_FALSE(ExportLineCells(rectangle, {}, false));
}

TEST(SpreadsheetExport, TheRestGoesToTheColumnAfterTheLastWidth) {
  // The text has 26 letters and 4 digits, so with widths of 1 the digits are left over once the
  // letters have columns of their own.
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  // 25 widths: the row ends in the 26th column, Z, with what is left.
  std::optional<Row> row = ExportLineCells(TextItem(text), std::vector<int32_t>(25, 1), false);
  ASSERT_TRUE(row);
  ASSERT_EQ(row->size(), 26u);
  // Index 24 is the last column with a width and holds exactly one letter. The next one has no
  // width, so it takes "Z1234" whole, and the leading letter keeps it a text.
  EXPECT_EQ((*row)[24], ExportCell(std::string("Y")));
  EXPECT_EQ((*row)[25], ExportCell(std::string("Z1234")));
  // 26 widths: the 27th column, AA, takes the rest, here a number.
  row = ExportLineCells(TextItem(text), std::vector<int32_t>(26, 1), false);
  ASSERT_TRUE(row);
  ASSERT_EQ(row->size(), 27u);
  // The 26 widths use up A to Z, so the rest is just "1234" and the cell is typed as an integer.
  EXPECT_EQ((*row)[26], ExportCell(1234));
}
