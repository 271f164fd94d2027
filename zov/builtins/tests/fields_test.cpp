// Field values run from compiled scripts: what `field` keeps, printing one into a window
// (its item, its record, the window's field list), and the collector keeping shown fields.
#include <gtest/gtest.h>

#include <string>

#include "zov/builtins/fields.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/heap.h"
#include "zov/core/printer.h"
#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/display_list.h"
#include "zov/window/field_items.h"
#include "zov/window/windows.h"

namespace {

// Fixture for scripts that make fields and print them into the headless window window_.
class Fields : public HeadlessOutputWindowTest {
 protected:
  void SetUp() override {
    HeadlessOutputWindowTest::SetUp();
    RegisterFieldValues();
  }
  // Collecting on every allocation is switched off here too, so that a test that stops early does
  // not leave it on for the base class's teardown or the tests that follow.
  void TearDown() override {
    SetCollectOnEveryAllocation(false);
    HeadlessOutputWindowTest::TearDown();
  }
};

// Takes the length from the value and not from a terminating zero, so a zero byte inside the
// string would be kept and compared.
std::string Text(RV string) { return std::string(StringText(string), static_cast<size_t>(StringLength(string))); }

}  // namespace

// The font is set before the script runs because a field takes its face and size from the window
// when it is made. The optional seventh element is the enter command, -1 when left out. The record
// stays null until the field is shown. Nothing protects six from the collector, so it is read
// completely before the second script runs.
TEST_F(Fields, KeepsTheBoundCellPlaceSizeAndTheWindowsFont) {
  window_->font_face = "Arial";
  window_->font_size = 12.5;
  FieldValue* six = AsField(RunScript("let name = \"Al\" in field (\"Name\", name, 1000, 500, 2000, 2)"));
  ASSERT_EQ(six->type, FIELD_RV);
  EXPECT_EQ(Text(six->title), "Name");
  EXPECT_EQ(Text(six->variable->held), "Al");
  EXPECT_EQ(six->x, 1000);
  EXPECT_EQ(six->y, 500);
  EXPECT_EQ(six->width, 2000);
  EXPECT_EQ(six->justification, 2);
  EXPECT_STREQ(six->face, "Arial");
  EXPECT_EQ(six->font_size, 12.5);
  EXPECT_EQ(six->enter_command, -1);
  EXPECT_EQ(six->record, nullptr);
  EXPECT_EQ(AsField(RunScript("field (\"\", 1, 0, 0, 10, 1, 77)"))->enter_command, 77);
}

// The assignment comes after the field is made. A field that had copied the value would still hold
// "Al"; one that refers to the variable's cell sees "Bo".
TEST_F(Fields, TheFieldSharesTheVariablesCell) {
  RV seen = RunScript("let name = \"Al\" in let f = field (\"Name\", name, 0, 0, 500, 1) in valof (name := \"Bo\"; "
                      "res f)");
  EXPECT_EQ(Text(AsField(seen)->variable->held), "Bo");
}

// The tuple is protected while its fields are printed one at a time, which lets the test look at
// the output position after the first. The third number of a box is its right edge: 2000 + 1500 =
// 3500. The real 3.5 is shown in six characters with two decimals, and 0.0 as six blanks.
TEST_F(Fields, PrintedIntoAWindowTheyBecomeFieldItemsOnTheFieldList) {
  RV fields = Protect(RunScript("let a = \"Al\" and n = 3.5 and z = 0.0 in (field (\"Name\", a, 2000, 400, 1500, "
                                "1), field (\"Price\", n, 2000, 800, 1500, 2, 9), field (\"\", z, 2000, 1200, 1500, 1))"));
  PrintValue(ItemValue(fields, 0));
  // The first field took the focus, and the output position went to its box.
  EXPECT_EQ(window_->current_x, 2000);
  EXPECT_EQ(window_->current_y, 400);
  PrintValue(ItemValue(fields, 1));
  PrintValue(ItemValue(fields, 2));
  Pop();
  std::string dump = DumpDisplayList(window_.get());
  EXPECT_NE(dump.find("\"Name\" \"Al\" box=2000,400,3500,"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"Price\" \"  3.50\" box=2000,800,3500,"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"\" \"      \" box=2000,1200,3500,"), std::string::npos) << dump;
  EXPECT_NE(dump.find("enter=9"), std::string::npos) << dump;
  // The last shown is first on the list; every one points at its item's record.
  ASSERT_NE(window_->fields, nullptr);
  std::string titles;
  for (FieldValue* f = window_->fields; f; f = f->next) {
    ASSERT_NE(f->record, nullptr);
    titles += Text(f->title) + "/" + f->record->value + ";";
  }
  EXPECT_EQ(titles, "/      ;Price/  3.50;Name/Al;");
  // The first field shown is the last on the list, hence the two steps along next. Showing the
  // later fields must not have moved the focus from it.
  EXPECT_EQ(window_->focus_field, window_->fields->next->next->record);
}

// Showing a listed field again moves it to the front instead of adding it a second time. After f,
// f and B the list reads "BA", and the last f turns it into "AB". Leaving f where it stood would
// give "BA".
TEST_F(Fields, AFieldShownTwiceIsOnTheListOnce) {
  PrintValue(RunScript("let a = \"x\" in let f = field (\"A\", a, 0, 0, 500, 1) in (f, f, field (\"B\", a, 0, 300, "
                       "500, 1), f)"));
  std::string titles;
  for (FieldValue* f = window_->fields; f; f = f->next) titles += Text(f->title);
  EXPECT_EQ(titles, "AB");
}

// The pointer is taken first, since the window's list no longer leads to the field once the
// display list is freed. The field value outlives its item, so its record must be cleared, and the
// window's focus with it, or both would point at a record that is gone.
TEST_F(Fields, RemovingTheItemTakesTheFieldOffTheList) {
  PrintValue(RunScript("let a = \"x\" in field (\"A\", a, 100, 100, 500, 1)"));
  FieldValue* field = window_->fields;
  ASSERT_NE(field, nullptr);
  FreeDisplayList(window_.get());
  EXPECT_EQ(window_->fields, nullptr);
  EXPECT_EQ(field->record, nullptr);
  EXPECT_EQ(window_->focus_field, nullptr);
}

// The test itself protects nothing after printing, so the fields have to stay alive through the
// window. Each of the 50 allocations forces a collection and may reuse freed memory, which would
// spoil the type, titles or held value read below. Forced collection ends before the checks, so
// they run under normal conditions.
TEST_F(Fields, ShownFieldsSurviveCollections) {
  PrintValue(RunScript("let a = \"kept\" in (field (\"One\", a, 0, 0, 500, 1), field (\"Two\", a, 0, 300, 500, 1))"));
  SetCollectOnEveryAllocation(true);
  for (int i = 0; i < 50; ++i) MakeString("same size as the titles");
  SetCollectOnEveryAllocation(false);
  ASSERT_NE(window_->fields, nullptr);
  EXPECT_EQ(window_->fields->type, FIELD_RV);
  EXPECT_EQ(Text(window_->fields->title), "Two");
  EXPECT_EQ(Text(window_->fields->next->title), "One");
  EXPECT_EQ(Text(window_->fields->next->variable->held), "kept");
}

// An integer is accepted when the field is made and refused only when it is painted, whereas a
// real such as 3.5 can be shown. EXPECT_EXIT runs the statement in a child process, so the exit
// with code 1 does not end the test. Its empty pattern accepts any error output; the message is
// looked for in the error log instead.
TEST_F(Fields, OnlyStringsAndNumericsCanBeShown) {
  EXPECT_EXIT(PrintValue(RunScript("let n = 7 in field (\"N\", n, 0, 0, 500, 1)")), ::testing::ExitedWithCode(1), "");
  EXPECT_NE(ReadErrorLog().find("Painting field - value must be string or num"), std::string::npos);
}
