// The common dialogs: answered by the policy's values where nobody sees them, and worked
// through their controls when left open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/desktop/atoms.h"
#include "platform/desktop/locked_file.h"
#include "platform/testing/test_process.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/waitable.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

using namespace platform;

namespace {

// Runs during static initialisation, before main starts any test, so the policy files go to the
// private desktop.
const bool private_desktop = platform::testing::UsePrivateDesktop();

// Opening the stream empties the file, so no rule survives from an earlier test. The temporary
// stream closes at the end of the statement, before a dialog can read the policy.
void UsePolicy(const std::string& rules) { std::ofstream(DesktopPath("box-policy")) << rules; }

// The buffer's names up to the double zero byte, joined by '|'.
std::string Names(const std::vector<char>& file) {
  std::string out;
  // Each step skips a name and its zero byte; an empty name ends the walk. The bytes "C:\docs", 0,
  // "a.txt", 0, 0 give "C:\docs|a.txt".
  for (size_t at = 0; at < file.size() && file[at] != '\0';) {
    std::string name(file.data() + at);
    out += (out.empty() ? "" : "|") + name;
    at += name.size() + 1;
  }
  return out;
}

OpenFileName TextFiles(const std::string& start = "") {
  OpenFileName ofn;
  // The length is given because a plain literal would stop at the first zero byte. The four
  // strings with their zeros take 5 + 6 + 7 + 12 = 30 bytes, and the closing zero makes 31.
  ofn.filter = std::string("Text\0*.txt\0Tables\0*.csv;*.tab\0\0", 31);
  ofn.initialDir = "C:\\docs";
  // Copies without a bounds check, so the start name must fit the buffer OpenFileName comes with.
  std::copy(start.begin(), start.end(), ofn.file.begin());
  return ofn;
}

// A dialog is shown once its controls are filled.
HWND WaitForDialog(const char* caption) {
  // Waits by the clock, since the dialog's thread may start slowly; 0 after 30 seconds tells the
  // caller it never appeared.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    HWND hwnd = FindWindow(kDialogClass, caption);
    if (hwnd && IsWindowVisible(hwnd)) return hwnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

std::vector<std::string> ListLines(HWND list) {
  std::vector<std::string> lines;
  auto count = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[256] = {};
    // LB_GETTEXT is given no buffer size, so a line must fit 256 bytes with its zero.
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    lines.push_back(text);
  }
  return lines;
}

}  // namespace

// Several files come back as the folder followed by bare names, a single one as a full path even
// with OFN_ALLOWMULTISELECT. An ok without any name counts as not chosen, and a cancelled dialog
// leaves the start name as it was.
TEST(CommonDialogs, FileDialogsTakeThePolicysNames) {
  ASSERT_TRUE(private_desktop);
  struct Case {
    const char* rules;
    bool save;
    uint32_t flags;
    const char* start;
    bool chosen;
    const char* names;
    uint32_t filter;
  } cases[] = {
      {"caption Open => ok | folder=C:\\docs | file=a.txt | file=b.txt | filter=2", false, OFN_ALLOWMULTISELECT, "", true,
       "C:\\docs|a.txt|b.txt", 2},
      {"caption Open => ok | file=a.txt", false, OFN_ALLOWMULTISELECT, "", true, "C:\\docs\\a.txt", 1},
      {"caption Open => ok", false, 0, "start.txt", true, "C:\\docs\\start.txt", 1},
      {"caption Open => ok", false, 0, "", false, "", 1},
      {"caption Open => cancel", false, 0, "start.txt", false, "start.txt", 1},
      {"", false, 0, "start.txt", false, "start.txt", 1},
      {"caption Save As => ok | path=D:\\out\\report | filter=2", true, 0, "", true, "D:\\out\\report.txt", 2},
      {"caption Save As => ok | path=D:\\out\\report.csv", true, 0, "", true, "D:\\out\\report.csv", 1},
  };
  for (const Case& c : cases) {
    UsePolicy(c.rules);
    OpenFileName ofn = TextFiles(c.start);
    ofn.flags = c.flags;
    // The extension is added only to a name that has none: "report" becomes "report.txt" even
    // under filter 2, while "report.csv" stays.
    ofn.defaultExtension = "txt";
    EXPECT_EQ(c.save ? GetSaveFileName(ofn) : GetOpenFileName(ofn), c.chosen) << c.rules;
    EXPECT_EQ(Names(ofn.file), c.names) << c.rules;
    EXPECT_EQ(ofn.filterIndex, c.filter) << c.rules;
    // Cancelling also leaves the error at 0, which is how a caller tells it from a failure.
    EXPECT_EQ(CommDlgExtendedError(), 0u) << c.rules;
  }
}

TEST(CommonDialogs, AnAnswerLongerThanTheBufferFails) {
  UsePolicy("caption Open => ok | folder=C:\\docs | file=first.txt | file=second.txt");
  OpenFileName ofn = TextFiles();
  ofn.flags = OFN_ALLOWMULTISELECT;
  // The answer needs 8 bytes for the folder, 10 for the first name, 11 for the second and a
  // closing zero, 30 in all. With 20 bytes the folder and first name would fit, so the failure
  // depends on counting the second.
  ofn.file.assign(20, '\0');
  EXPECT_FALSE(GetOpenFileName(ofn));
  EXPECT_EQ(CommDlgExtendedError(), uint32_t{FNERR_BUFFERTOOSMALL});
}

TEST(CommonDialogs, FontPrintAndFolderTakeThePolicysValues) {
  UsePolicy("caption Font => ok | face=Courier New | size=12 | bold=0 | italic | colour=0,0,255\n"
            "caption Print => ok | printer=Second | copies=3 | from=2 | to=9\n"
            "text Pick* => ok | folder=C:\\docs\\letters\n");
  // The starting values differ from the policy's, so a value left untouched would fail the checks
  // below.
  ChooseFontChoice font;
  font.font.face = "Arial";
  font.font.weight = 700;
  font.pointSize = 100;
  ASSERT_TRUE(ChooseFont(font));
  EXPECT_EQ(font.font.face, "Courier New");
  // The size is kept in tenths of a point, so the policy's 12 becomes 120.
  EXPECT_EQ(font.pointSize, 120);
  EXPECT_EQ(font.font.weight, 400);
  EXPECT_TRUE(font.font.italic);
  EXPECT_FALSE(font.font.underline);
  // Blue sits in the high byte of the colour, so 0,0,255 reads as 0xFF0000.
  EXPECT_EQ(font.colour, 0xFF0000u);

  PrintChoice print;
  print.printers = {"First", "Second"};
  print.maxPage = 5;
  ASSERT_TRUE(PrintDlg(print));
  EXPECT_EQ(print.printer, "Second");
  EXPECT_EQ(print.copies, 3);
  EXPECT_EQ(print.fromPage, 2);
  // The policy asks for page 9, but the last page is held to maxPage, 5.
  EXPECT_EQ(print.toPage, 5);
  EXPECT_TRUE(print.flags & PD_PAGENUMS);

  EXPECT_EQ(BrowseForFolder(0, "Pick a folder", 0, BIF_NEWDIALOGSTYLE), "C:\\docs\\letters");
}

TEST(CommonDialogs, PrintDialogWithoutADialog) {
  UsePolicy("");
  PrintChoice none;
  EXPECT_FALSE(PrintDlg(none));
  EXPECT_EQ(CommDlgExtendedError(), uint32_t{PDERR_NODEFAULTPRN});
  PrintChoice byDefault;
  // With PD_RETURNDEFAULT the call succeeds under an empty policy and picks the first printer of
  // the list, replacing the preset "Label".
  byDefault.flags = PD_RETURNDEFAULT;
  byDefault.printers = {"Office", "Label"};
  byDefault.printer = "Label";
  EXPECT_TRUE(PrintDlg(byDefault));
  EXPECT_EQ(byDefault.printer, "Office");
}

TEST(CommonDialogs, ErrorTexts) {
  // rfind with start 0 can match only at the beginning, so a result of 0 means the text starts
  // with these words.
  EXPECT_EQ(CommonDialogErrorText(CDERR_REGISTERMSGFAIL).rfind("The RegisterWindowMessage function returned an error", 0), 0u);
  EXPECT_EQ(CommonDialogErrorText(CDERR_DIALOGFAILURE).rfind("The dialog box could not be created.", 0), 0u);
  EXPECT_EQ(CommonDialogErrorText(13), "Unknown CommonDialog Error");
  EXPECT_EQ(CommonDialogErrorText(0), "Unknown CommonDialog Error");
}

TEST(CommonDialogs, SaveDialogListsItsFolderAndTakesATypedName) {
  namespace fs = std::filesystem;
  // TARVO_DESKTOP must be set, because a path cannot be built from a null pointer.
  fs::path folder = fs::path(std::getenv("TARVO_DESKTOP")) / "files";
  fs::create_directories(folder / "sub");
  // Each name tries one rule of the list: "a.TXT" matches *.txt despite its case, "c.csv" falls
  // outside the first filter, and ".hidden.txt" is left out although its ending fits.
  for (const char* name : {"b.txt", "a.TXT", "c.csv", ".hidden.txt"}) std::ofstream(folder / name) << "x";
  UsePolicy("caption Save As => open\n");
  OpenFileName ofn = TextFiles();
  ofn.initialDir = folder.string();
  ofn.defaultExtension = "txt";
  bool chosen = false;
  Event finished(true, false);
  // The call returns only when the dialog is answered, so it needs a thread of its own. That
  // thread writes chosen and ofn by reference; read them only after the join.
  std::thread dialog([&] {
    chosen = GetSaveFileName(ofn);
    finished.Set();
  });
  HWND hwnd = WaitForDialog("Save As");
  ASSERT_NE(hwnd, 0u);
  EXPECT_EQ(ListLines(GetDlgItem(hwnd, 1120)), (std::vector<std::string>{"[..]", "[sub]", "a.TXT", "b.txt"}));
  // Typing a folder's name enters it; a name there is the answer, with the default extension.
  SendMessage(GetDlgItem(hwnd, 1152), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("sub"));
  // Sent, not posted, so the folder has been entered and the list refilled before the next line
  // reads it.
  SendMessage(hwnd, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(ListLines(GetDlgItem(hwnd, 1120)), (std::vector<std::string>{"[..]"}));
  SendMessage(GetDlgItem(hwnd, 1152), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new"));
  // Posted, because this answer ends the dialog; the test then waits for the event instead of a
  // reply.
  PostMessage(hwnd, WM_COMMAND, IDOK, 0);
  bool ended = WaitFor(finished, 30000) == kWaitObject0;
  // Cancel gives a stuck dialog a way out, so the join can return. The assertion comes after it,
  // since leaving the test with an unjoined thread would terminate the process.
  if (!ended) PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
  dialog.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(chosen);
  std::string windowsFolder = folder.string();
  // The dialog answers with backslashes, so the expected folder is turned the same way.
  std::replace(windowsFolder.begin(), windowsFolder.end(), '/', '\\');
  EXPECT_EQ(Names(ofn.file), windowsFolder + "\\sub\\new.txt");
}

TEST(CommonDialogs, FindSendsTheTextThenItsEnd) {
  UsePolicy("caption Find => ok | text=Invoice | matchcase\n");
  // The window procedure captures nothing, so what it uses must be static. Statics outlive one run
  // of the test, hence the clear.
  static std::vector<std::string> heard;
  static uint32_t findMessage = RegisterWindowMessage(kFindMessageName);
  heard.clear();
  RegisterClass(WindowClass{"FindOwner", [](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                              if (message != findMessage) return DefWindowProc(hwnd, message, wParam, lParam);
                              auto* find = reinterpret_cast<FindReplace*>(lParam);
                              // The mask keeps just the three bits under test; the FR_HIDE flags
                              // set below would otherwise change the number.
                              heard.push_back(std::to_string(find->flags & (FR_FINDNEXT | FR_DIALOGTERM | FR_MATCHCASE)) +
                                              " " + find->findWhat);
                              return 0;
                            },
                            0});
  HWND owner = CreateWindowEx(0, "FindOwner", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr);
  // The messages carry a pointer to this record, so it must live until the dialog is gone.
  FindReplace find;
  find.owner = owner;
  find.flags = FR_HIDEUPDOWN | FR_HIDEWHOLEWORD;
  HWND dialog = FindText(&find);
  ASSERT_NE(dialog, 0u);
  Message message;
  while (IsWindow(dialog) && GetMessage(&message, 0, 0, 0) > 0) DispatchMessage(message);
  // The search comes first and the notice of the dialog's end second, both still carrying the text
  // and the match-case choice.
  EXPECT_EQ(heard, (std::vector<std::string>{std::to_string(FR_FINDNEXT | FR_MATCHCASE) + " Invoice",
                                             std::to_string(FR_DIALOGTERM | FR_MATCHCASE) + " Invoice"}));
  DestroyWindow(owner);
}
