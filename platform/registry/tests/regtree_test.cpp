// The registry tree: names without case, enumeration orders, and the text form surviving any
// name and data while a damaged text is refused.
#include "platform/registry/regtree.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The second AddSubkey and SetValue calls use another casing, so they must reach the existing
// entries: made turns false, the count stays 1, and the first spelling remains while the data is
// replaced.
TEST(RegistryTree, NamesMatchWithoutCaseAndKeepTheirSpelling) {
  RegistryKey root("");
  bool made;
  root.AddSubkey("Software", &made);
  EXPECT_TRUE(made);
  RegistryKey* again = root.AddSubkey("SOFTWARE", &made);
  EXPECT_FALSE(made);
  EXPECT_EQ(again->name(), "Software");
  again->SetValue("Last", 1, "a");
  again->SetValue("LAST", 3, "b");
  ASSERT_EQ(again->ValueCount(), 1u);
  EXPECT_EQ(again->Value(0).name, "Last");
  EXPECT_EQ(again->FindValue("last")->data, "b");
  // Backslashes at either end of a path are ignored, and a missing last part gives null rather
  // than the deepest key found.
  EXPECT_EQ(FindKeyPath(&root, "\\software\\"), again);
  EXPECT_EQ(FindKeyPath(&root, "Software\\Missing"), nullptr);
}

TEST(RegistryTree, SubkeysEnumerateInNameOrderValuesInOrderSet) {
  RegistryKey root("");
  bool made;
  // beta goes in before Alpha but must come out after it; the name with bytes above 0x7F sorts
  // behind the ASCII ones.
  for (const char* name : {"beta", "Alpha", "gamma", "\xC9t\xE9"}) root.AddSubkey(name, &made);
  for (const char* name : {"z", "a", "m"}) root.SetValue(name, 1, "");
  std::vector<std::string> keys, values;
  for (size_t i = 0; i < root.SubkeyCount(); i++) keys.push_back(root.Subkey(i).name());
  for (size_t i = 0; i < root.ValueCount(); i++) values.push_back(root.Value(i).name);
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma", "\xC9t\xE9"}));
  EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));
}

TEST(RegistryTree, TextFormKeepsEveryNameClassTypeAndByte) {
  RegistryKey root("");
  bool made;
  // The explicit length 4 keeps the closing zero byte, which construction from a plain C string
  // would drop.
  root.SetValue("", 1, std::string("top\0", 4));
  RegistryKey* key = root.AddSubkey("Quillan Computer", &made);
  // If the percent sign were not escaped in the text, %41 would read back as the letter A.
  key->set_class_name("a class %41");
  key->AddSubkey("Printing", &made)->SetValue("name with \\ and\nline", 3, std::string("\x00\xFF\n ", 4));
  key->SetValue("empty", 4, "");
  std::string text = RegistryText(root);
  auto parsed = ParseRegistryText(text);
  ASSERT_TRUE(parsed);
  // Comparing the two texts covers the whole tree at once; the checks below then catch a loss that
  // writing and parsing share.
  EXPECT_EQ(RegistryText(**parsed), text);
  RegistryKey* printing = FindKeyPath(parsed->get(), "quillan computer\\printing");
  ASSERT_NE(printing, nullptr);
  EXPECT_EQ(printing->Value(0).name, "name with \\ and\nline");
  EXPECT_EQ(printing->Value(0).data, std::string("\x00\xFF\n ", 4));
  EXPECT_EQ(FindKeyPath(parsed->get(), "Quillan Computer")->class_name(), "a class %41");
  EXPECT_EQ((*parsed)->FindValue("")->data, std::string("top\0", 4));
}

TEST(RegistryTree, DamagedTextsAreRefused) {
  // Past the first entry the header is intact, so a refusal must come from the one damaged line.
  const char* damaged[] = {
      "NOT A REGISTRY\n",
      "TARVO REGISTRY 1\nK \nV 1 4142",            // last line cut
      "TARVO REGISTRY 1\nK \nV 1 414 name\n",      // odd hex
      "TARVO REGISTRY 1\nK \nV x 41 name\n",       // type not a number
      "TARVO REGISTRY 1\nK \nV 99999999999 41 n\n",  // type beyond 32 bits
      "TARVO REGISTRY 1\nV 1 41 name\n",           // value before any key
      "TARVO REGISTRY 1\nK a%4\n",                 // cut escape
      "TARVO REGISTRY 1\nQ what\n",
  };
  for (const char* text : damaged) EXPECT_FALSE(ParseRegistryText(text)) << text;
  // An empty text counts as an empty registry, although other text without the header is refused.
  EXPECT_TRUE(ParseRegistryText(""));
}

}  // namespace
}  // namespace platform
