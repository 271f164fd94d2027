// The Fax Document command: the fax dialog asks which pages, they are written as fax page
// files, and the fax client script is started to send them.
#include "zov/window/fax_document.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/common_dialog_support.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/focus.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "zov/window/window_commands.h"
#include "zov/window/window_printing.h"

namespace {

// Turns the Fax Document command into a page range, a set of page files and a started client
// process. FaxDocumentCommand runs the steps in order and stops at the first that gives no result:
// no server, then no accepted range. The range comes from the dialog or, where nobody sees it,
// from the answer policy; both go through ChosenRange, so both follow the same rules and show the
// same box for a bad range. The server name, read once from the environment, decides whether the
// command does anything and later becomes a word of the client's command line.
constexpr char kCaption[] = "Quillan Computer Fax Dialog";
constexpr int32_t kAllId = 1004;
constexpr int32_t kPagesId = 1005;
constexpr int32_t kRangeId = 1006;
constexpr int32_t kLargestPage = 65535;

// Read on the first call and kept until the program ends, so a later change of the environment has
// no effect. An unset variable and an empty one both give the empty string, which
// FaxDocumentCommand takes as no fax server.
const std::string& FaxServerVariable() {
  static const std::string server = [] {
    const char* value = std::getenv("FaxServer");
    return std::string(value ? value : "");
  }();
  return server;
}

platform::DialogTemplate FaxTemplate() {
  using platform::Item;
  platform::DialogTemplate t{kCaption, 330, 190, {}};
  t.items.push_back(Item(platform::kButtonClass, "Page Range", -1, platform::BS_GROUPBOX, 10, 8, 220, 110));
  t.items.push_back(Item(platform::kButtonClass, "All", kAllId, platform::BS_AUTORADIOBUTTON | platform::WS_TABSTOP,
                         20, 30, 80, 22));
  t.items.push_back(Item(platform::kButtonClass, "Pages:", kPagesId,
                         platform::BS_AUTORADIOBUTTON | platform::WS_TABSTOP, 20, 60, 70, 22));
  t.items.push_back(Item(platform::kEditClass, "", kRangeId,
                         platform::ES_AUTOHSCROLL | platform::WS_BORDER | platform::WS_TABSTOP, 94, 58, 120, 24));
  t.items.push_back(Item(platform::kStaticClass,
                         "Enter either a single page number of a singe page range. For example, 5-12", -1,
                         platform::SS_LEFT, 10, 126, 310, 40));
  t.items.push_back(Item(platform::kButtonClass, "Fax", platform::IDOK,
                         platform::BS_DEFPUSHBUTTON | platform::WS_TABSTOP, 240, 12, 80, 26));
  t.items.push_back(Item(platform::kButtonClass, "Cancel", platform::IDCANCEL,
                         platform::BS_PUSHBUTTON | platform::WS_TABSTOP, 240, 46, 80, 26));
  return t;
}

void Check(platform::HWND dialog, int32_t id, bool on) {
  platform::SendMessage(platform::GetDlgItem(dialog, id), platform::BM_SETCHECK,
                        on ? platform::BST_CHECKED : platform::BST_UNCHECKED, 0);
}

bool Checked(platform::HWND dialog, int32_t id) {
  return platform::SendMessage(platform::GetDlgItem(dialog, id), platform::BM_GETCHECK, 0, 0) == platform::BST_CHECKED;
}

void ShowInvalidRange(platform::HWND owner) {
  platform::MessageBox(owner, "The page range is invalid.\r\nPlease enter a page range between 1 and 65535.",
                       "Page Range Invalid", platform::MB_ICONWARNING);
}

// The range "Fax" asks for: all pages, or the one typed; false (after the box) for one
// that is invalid.
bool ChosenRange(platform::HWND owner, bool all, const std::string& typed, int32_t page_count, PageRange* range) {
  // With All chosen the typed text is not looked at, so leftovers in the edit box can't make the
  // range invalid.
  if (all) {
    *range = {1, page_count};
    return true;
  }
  if (ParsePageRange(typed, page_count, range)) return true;
  ShowInvalidRange(owner);
  return false;
}

// The dialog on the screen or left open for the test kit; false when cancelled.
bool RunFaxDialog(OWindow* w, int32_t page_count, PageRange* range) {
  // The procedure writes the result through the captured range pointer, which stays valid because
  // the modal call below returns only after the dialog has ended.
  auto proc = [page_count, range](platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM,
                                  platform::LRESULT*) {
    if (message == platform::WM_INITDIALOG) {
      Check(dialog, kAllId, true);
      // The callback reads the controls each time it is called, so it reports the current state,
      // for example "all=0" and "pages=5-12".
      platform::ListOpenDialog({dialog, kCaption, "", {platform::IDOK, platform::IDCANCEL}, platform::IDOK, [dialog] {
                                  return std::vector<std::string>{
                                      std::string("all=") + (Checked(dialog, kAllId) ? "1" : "0"),
                                      "pages=" + platform::GetDlgItemText(dialog, kRangeId)};
                                }});
      return true;
    }
    if (message != platform::WM_COMMAND) return false;
    const auto id = static_cast<int32_t>(platform::LoWord(wParam));
    const auto code = platform::HiWord(wParam);
    // OK reads back only the All button, so clearing it is what makes the typed range count.
    if (id == kPagesId && code == platform::BN_CLICKED) {
      Check(dialog, kAllId, false);
      platform::SetFocus(platform::GetDlgItem(dialog, kRangeId));
    } else if (id == kRangeId && code == platform::EN_CHANGE) {
      // Typing a range chooses Pages by itself; if All stayed checked, OK would ignore the text
      // and fax every page.
      Check(dialog, kAllId, false);
      Check(dialog, kPagesId, true);
    } else if (id == platform::IDOK) {
      // An invalid range leaves the dialog open after the box, so the user can correct the text.
      if (ChosenRange(dialog, Checked(dialog, kAllId), platform::GetDlgItemText(dialog, kRangeId), page_count, range))
        platform::EndDialog(dialog, platform::IDOK);
    } else if (id == platform::IDCANCEL) {
      platform::EndDialog(dialog, platform::IDCANCEL);
    }
    return true;
  };
  return platform::DialogBoxIndirect(w->hwnd, FaxTemplate(), proc, 0) == platform::IDOK;
}

// Where nobody sees the dialog, the answer policy's rule gives "pages=RANGE" or all pages.
bool AskPageRange(OWindow* w, int32_t page_count, PageRange* range) {
  // The policy looks the dialog up by its caption, the same one the template and the open-dialog
  // entry carry.
  platform::UnseenAnswer unseen = platform::AnswerWhenUnseen(kCaption, "");
  if (unseen.show) return RunFaxDialog(w, page_count, range);
  if (platform::UnseenDialogAnswer(kCaption, unseen) != platform::IDOK) return false;
  std::string typed = unseen.Value("pages", "");
  // No "pages" value means all pages. An invalid one shows the box and ends the command, as there
  // is no dialog to return to.
  return ChosenRange(w->hwnd, typed.empty(), typed, page_count, range);
}

// The fax client script sends the page files; the server and every other value are words
// of their own, so none of them can add words to its command line.
void StartFaxClient(OWindow* w) {
  const std::string& server = FaxServerVariable();
  // "1" for a page wider than it is high, otherwise "0"; a square page gives "0".
  const std::string rotated = w->page_height < w->page_width ? "1" : "0";
  std::vector<std::string> words = {platform::ModulePath(), "FaxClient.zov", server, "1900", "c:\\faxes\\fax*.emf",
                                    "?", "?", "?", "?", rotated, "?"};
  platform::ProcessStart start;
  start.command_line = platform::JoinCommandLine(words);
  // A quote in the server's name would be read as the end of its word by a child that
  // splits its command line another way.
  bool started = false;
  // No process is started in this case, so the error is set by hand to give the warning below a
  // reason to name.
  if (server.find('"') != std::string::npos) platform::SetLastError(platform::kErrorInvalidParameter);
  else started = platform::Process::Start(start) != nullptr;
  if (!started) Warning("Failed to CreateProcess %s because %s", start.command_line.c_str(), LastErrorName());
}

}  // namespace

// Without a dash both ends are the same number. With 8 pages, "12-5" gives 5 and 12, then 5 to 8
// after limiting; "20" gives page 8 alone. Text that doesn't start with a number reads as 0, so
// "", "abc", "-5" and "5-" are all refused. The range is written only on success.
bool ParsePageRange(const std::string& text, int32_t page_count, PageRange* range) {
  size_t dash = text.find('-');
  int64_t a = std::strtol(text.substr(0, dash).c_str(), nullptr, 10);
  int64_t b = dash == std::string::npos ? a : std::strtol(text.substr(dash + 1).c_str(), nullptr, 10);
  int64_t first = std::min<int64_t>(std::min(a, b), page_count);
  int64_t last = std::min<int64_t>(std::max(a, b), page_count);
  // Tested after limiting to the page count, so the upper bound matters only for a window with
  // more than 65535 pages, while a page count of 0 refuses every typed range.
  if (first < 1 || last < 1 || first > kLargestPage || last > kLargestPage) return false;
  *range = {static_cast<int32_t>(first), static_cast<int32_t>(last)};
  return true;
}

void FaxDocumentCommand(OWindow* w) {
  if (FaxServerVariable().empty()) return;
  PageRange range;
  if (!AskPageRange(w, WindowPageCount(w), &range)) return;
  // The pages are written before the client starts because its command line carries only a file
  // pattern, not the chosen range.
  WriteFaxPages(w, range.first, range.last, false);
  StartFaxClient(w);
}
