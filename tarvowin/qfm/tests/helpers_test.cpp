// The client's small pieces in-process: status and progress reports through a stand-in
// frame, file and registry helpers, the form cache's names, and identifier trees.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/fileinfo.h"
#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "tarvowin/qfm/formcache.h"
#include "tarvowin/qfm/identifiers.h"
#include "tarvowin/qfm/systemhelpers.h"
#include "tarvowin/qfm/viewreports.h"

namespace {

namespace fs = std::filesystem;

// Each helper is called directly and checked by what it leaves behind: messages recorded by a
// window procedure, files in a temporary folder, registry values or tree nodes. StandInFrame
// appends to the shared frameMessages, which the view test then compares as one list, so order and
// number count as well as content. The cache tests change the working folder of the whole process,
// because cache paths are relative to it, and put it back afterwards.
struct FrameMessage {
  uint32_t message;
  platform::WPARAM wParam;
  std::string text;

  bool operator==(const FrameMessage&) const = default;
};

// At file scope because a window procedure is a plain function and gets no pointer to the test.
// Nothing empties it, so a second test that reads it must clear it first.
std::vector<FrameMessage> frameMessages;

platform::LRESULT StandInFrame(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam) {
  // Messages outside this range, such as those of window creation, go to the default procedure and
  // stay out of the record.
  if (message >= 1124 && message <= 1129) {
    const char* text = reinterpret_cast<const char*>(lParam);
    // The text is copied at once, as the sender's buffer need not outlive the call. A null pointer
    // is recorded as "", which is how the percent report appears in the expected list.
    frameMessages.push_back({message, wParam, text != nullptr ? text : ""});
    return 0;
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    // A writable array, since mkdtemp replaces the X's in place and returns this same buffer;
    // path_ takes a copy before the array goes out of scope.
    char pattern[] = "/tmp/qfm_helpers_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TemporaryFolder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ViewReports, GoToTheViewsParentAndNowhereWithoutAView) {
  platform::RegisterClass({"StandInFrame", StandInFrame, 0});
  platform::RegisterClass({"StandInView", platform::DefWindowProc, 0});
  platform::HWND frame = platform::CreateWindowEx(0, "StandInFrame", "", 0, 0, 0, 10, 10, 0, 0, nullptr);
  platform::HWND view =
      platform::CreateWindowEx(0, "StandInView", "", platform::WS_CHILD, 0, 0, 10, 10, frame, 1001, nullptr);

  // The calls without a view come first, while the record is still empty, so one check proves that
  // none of them sent a message.
  SetViewWindow(0);
  SetStatusText("unseen");
  ProgressPercent(ViewWindow(), 1, 2);
  EXPECT_TRUE(frameMessages.empty());

  SetViewWindow(view);
  SetStatusText("From Server: a.qfm, 01/02/2026 03:04");
  ProgressText(view, 40, "Downloading %s...", "a.qfm");
  // 37 of 40 is 92.5 percent, and the expected message carries 92: the fraction is dropped.
  ProgressPercent(view, 37, 40);
  // A total of 0 must send nothing: five calls are made here and four messages are expected.
  ProgressPercent(view, 5, 0);
  ProgressMessage(view, "done");
  EXPECT_EQ(frameMessages, (std::vector<FrameMessage>{{1129, 0, "From Server: a.qfm, 01/02/2026 03:04"},
                                                      {1125, 40, "Downloading a.qfm..."},
                                                      {1124, 92, ""},
                                                      {1126, 0, "done"}}));
  // The view window outlives the test, so it is reset to keep later reports in this process away
  // from this frame.
  SetViewWindow(0);
}

// Dots in folder names do not count, and a name without a dot gives an empty base rather than the
// whole name. Both kinds of slash end a folder.
TEST(FileBaseName, IsTheNameUpToItsFirstDot) {
  struct Case {
    const char* path;
    std::string base;
  } cases[] = {
      {"C:\\forms\\stock.v2.qfm", "stock"},
      {"stock.qfm", "stock"},
      {"C:\\forms\\stock", ""},
      {"C:\\forms\\.hidden", ""},
      {"C:\\dir.d\\file", ""},
      {"/home/clerk/notes.txt", "notes"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileBaseName(c.path), c.base) << c.path;
  // A longer base is cut to 127 characters, not refused.
  EXPECT_EQ(FileBaseName((std::string(200, 'n') + ".txt").c_str()), std::string(127, 'n'));
}

TEST(FileTimes, AreReadAndSetAndAMissingFileHasNone) {
  TemporaryFolder folder;
  const std::string file = folder.path() + "/form.qfm";
  std::ofstream(file) << "twelve bytes";
  // The added 1234567 units are 0.1234567 seconds, so a round trip that kept only microseconds or
  // whole seconds would fail.
  const uint64_t time = 133500000000000000ull + 1234567;  // a time with 100 ns in it
  FileSetTime(file.c_str(), time);
  int32_t size = -1;
  EXPECT_EQ(Modified(file.c_str(), &size), time);
  EXPECT_EQ(size, 12);
  EXPECT_EQ(Modified((folder.path() + "/missing").c_str(), &size), 0u);
  // The size is overwritten with 0 for a missing file; the 12 from the read before would show if
  // it were left alone.
  EXPECT_EQ(size, 0);
  FileSetTime((folder.path() + "/missing").c_str(), time);
  EXPECT_FALSE(fs::exists(folder.path() + "/missing"));
}

TEST(RegistryValues, AreStringsUnderTheMakersKey) {
  NrvIncReg("Local Client", "Server", "ledger-host");
  char buffer[64];
  EXPECT_STREQ(GetRegistryValue("Local Client", "Server", buffer, sizeof buffer), "ledger-host");
  // The value needs 12 bytes with its terminator. Too small a buffer gives null, not a shortened
  // string.
  char small[4];
  EXPECT_EQ(GetRegistryValue("Local Client", "Server", small, sizeof small), nullptr);
  EXPECT_EQ(GetRegistryValue("Local Client", "Missing", buffer, sizeof buffer), nullptr);
  EXPECT_EQ(GetRegistryValue("No Such Key", "Server", buffer, sizeof buffer), nullptr);

  platform::HKEY key = 0;
  // Opening does not create a key, so this relies on the value written at the start of the test.
  ASSERT_EQ(platform::RegOpenKeyEx(platform::kHkeyCurrentUser, "Software\\Quillan Computer\\Local Client",
                                   platform::kKeyAllAccess, &key),
            0);
  const uint32_t number = 7;
  ASSERT_EQ(platform::RegSetValueEx(key, "Zoom", platform::kRegDword, &number, sizeof number), 0);
  platform::RegCloseKey(key);
  // The buffer is large enough here; the value is refused because it is a number and not a string.
  EXPECT_EQ(GetRegistryValue("Local Client", "Zoom", buffer, sizeof buffer), nullptr);
}

class FormCacheNames : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(folder_.path());
  }
  // Runs before folder_ is destroyed, so the process has left the folder by the time it is
  // removed.
  void TearDown() override { fs::current_path(previous_); }
  TemporaryFolder folder_;
  fs::path previous_;
};

TEST_F(FormCacheNames, OnlyNamesBeneathTheCacheWithinItsPathLimitAreCached) {
  // Must precede the creation of the folder: without it even a plain name has no cache path.
  EXPECT_FALSE(CachePath("main.qfm")) << "no QfmCache folder";
  fs::create_directory("QfmCache");
  struct Case {
    std::string name;
    bool cached;
  } cases[] = {
      {"main.qfm", true},
      {"forms\\stock.qfm", true},
      {"..\\escaped.qfm", false},
      {"forms\\..\\..\\escaped.qfm", false},
      {"\\root.qfm", false},
      {"C:\\drive.qfm", false},
      {std::string(118, 'n'), true},   // "QfmCache\" and the name: 127 characters
      {std::string(119, 'n'), false},  // 128: the cache path would be cut
  };
  for (const Case& c : cases) EXPECT_EQ(CachePath(c.name).has_value(), c.cached) << c.name;
  // The backslash becomes a slash, and the forms folder need not exist for the path to be given.
  EXPECT_EQ(*CachePath("forms\\stock.qfm"), "QfmCache/forms/stock.qfm");
}

TEST_F(FormCacheNames, AKeptCopyIsWholeWithTheServersTimeAndNoTemporaryFile) {
  fs::create_directory("QfmCache");
  // Only QfmCache exists so far; the two folders beneath it have to be made along the way.
  const std::string path = *CachePath("forms\\deep\\stock.qfm");
  const uint64_t time = 133500000000000000ull;
  KeepCachedCopy(path, "Stock\n{\n}\n", time);
  EXPECT_EQ(ReadCachedCopy(path), "Stock\n{\n}\n");
  int32_t size = 0;
  EXPECT_EQ(Modified(path.c_str(), &size), time);
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator("QfmCache")) names.push_back(entry.path().string());
  // Directory iteration has no fixed order, so the names are sorted before the exact comparison,
  // which would also expose a leftover temporary file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QfmCache/forms", "QfmCache/forms/deep", "QfmCache/forms/deep/stock.qfm"}));
}

TEST(IdentifierTree, ComparesSignedCharactersOverSixtyFourOfThem) {
  SignedNameOrder less;
  EXPECT_TRUE(less("\xE9t\xE9", "a"));  // 0xE9 is negative as a signed character
  EXPECT_TRUE(less("ab", "abc"));
  EXPECT_FALSE(less("abc", "ab"));
  // Equal names are not less than each other, as an ordered container requires of its comparison.
  EXPECT_FALSE(less("ab", "ab"));

  IdentifierTree tree;
  const std::string shared(64, 's');
  QfmIdentifier* first = NewIdentifier(shared + "first", 0);
  tree.Insert(first);
  tree.Insert(NewIdentifier("b", 0));
  // The two names differ only after character 64, so they count as the same identifier.
  EXPECT_EQ(tree.Find(shared + "second"), first);
  EXPECT_EQ(tree.Find(shared), first);
  // Read by length, because a name of 64 characters fills the field and leaves no room for a
  // terminator.
  EXPECT_EQ(std::string(first->name, kIdentifierNameSize), shared);
  EXPECT_EQ(tree.Find("a"), nullptr);
  EXPECT_NE(tree.Find("b"), nullptr);
}

// A document is found by the start of its name: the first name in order that begins so.
TEST(IdentifierTree, FindsTheFirstNameBeginningWithAText) {
  IdentifierTree tree;
  // Inserted out of order on purpose. Sorted they are Salaries, Sales, SalesOrders, Stock, so "Sa"
  // gives Salaries and "Sales" gives the exact name before the longer one. "Stocks" is longer than
  // Stock and finds nothing.
  for (const char* name : {"Stock", "SalesOrders", "Sales", "Salaries"}) tree.Insert(NewIdentifier(name, 0));
  struct Case {
    const char* start;
    const char* found;
  } cases[] = {{"Sales", "Sales"}, {"SalesO", "SalesOrders"}, {"Sa", "Salaries"}, {"St", "Stock"}, {"X", nullptr},
               {"Stocks", nullptr}};
  for (const Case& c : cases) {
    QfmIdentifier* found = tree.FindByPrefix(c.start);
    EXPECT_EQ(found == nullptr ? "" : std::string(IdentifierName(found)), c.found == nullptr ? "" : c.found) << c.start;
  }
}

}  // namespace
