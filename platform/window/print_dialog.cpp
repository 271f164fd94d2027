// The print dialog: the printer among those offered, the number of copies, and all pages or
// a range of them.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/window/common_dialog_support.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Runs the print dialog on a PrintChoice that the caller fills in and gets back changed. PrintDlg
// settles the printer first, then either shows the dialog or takes an unseen answer from the
// answer policy. In the shown dialog, Fill puts the choice into the controls and Read takes it out
// again. The caller's choice is overwritten only when OK is pressed and the page range holds, so a
// cancelled dialog leaves it as PrintDlg prepared it.
constexpr char kCaption[] = "Print";
constexpr int32_t kPrinterId = 1139;
constexpr int32_t kCopiesId = 1154;
constexpr int32_t kAllId = 1056;
constexpr int32_t kPagesId = 1058;
constexpr int32_t kFromId = 1152;
constexpr int32_t kToId = 1153;

// Text that does not start with a number, an empty field included, counts as 0.
int32_t Number(HWND hwnd, int32_t id) { return static_cast<int32_t>(std::strtol(GetDlgItemText(hwnd, id).c_str(), nullptr, 10)); }

// The choice as the controls have it; false with a box when the page range is out of bounds.
bool Read(HWND hwnd, PrintChoice& choice, bool ask) {
  auto index = SendMessage(GetDlgItem(hwnd, kPrinterId), CB_GETCURSEL, 0, 0);
  // With nothing selected the index is negative, and the printer stays as it was.
  if (index >= 0 && static_cast<size_t>(index) < choice.printers.size()) choice.printer = choice.printers[static_cast<size_t>(index)];
  choice.copies = std::max(1, Number(hwnd, kCopiesId));
  choice.flags &= ~PD_PAGENUMS;
  if (SendMessage(GetDlgItem(hwnd, kPagesId), BM_GETCHECK, 0, 0) != BST_CHECKED) return true;
  int32_t from = Number(hwnd, kFromId), to = Number(hwnd, kToId);
  // Both ends are inclusive. With pages 1 to 10, a range of 3 to 3 passes, while 3 to 12 and 5 to
  // 4 are refused.
  if (from < choice.minPage || to > choice.maxPage || from > to) {
    if (ask) {
      MessageBox(hwnd, "The page range must lie between " + std::to_string(choice.minPage) + " and " + std::to_string(choice.maxPage) + ".",
                 kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
  }
  choice.flags |= PD_PAGENUMS;
  choice.fromPage = from;
  choice.toPage = to;
  return true;
}

// Gives the state as key=value lines; copies 2 with pages 3 to 5 chosen gives "copies=2",
// "from=3", "to=5" and "pages=1". AnswerUnseen reads the same keys for printer, copies, from and
// to.
std::vector<std::string> ValueLines(const PrintChoice& c) {
  return {"printer=" + c.printer, "copies=" + std::to_string(c.copies), "from=" + std::to_string(c.fromPage),
          "to=" + std::to_string(c.toPage), std::string("pages=") + ((c.flags & PD_PAGENUMS) ? "1" : "0")};
}

DialogTemplate PrintTemplate() {
  DialogTemplate t{kCaption, 400, 210, {}};
  t.items.push_back(Item(kStaticClass, "Name:", -1, SS_LEFT, 10, 14, 60, 18));
  t.items.push_back(Item(kComboBoxClass, "", kPrinterId, CBS_DROPDOWNLIST | WS_TABSTOP, 74, 10, 316, 24));
  t.items.push_back(Item(kStaticClass, "Number of copies:", -1, SS_LEFT, 10, 52, 120, 18));
  t.items.push_back(Item(kEditClass, "", kCopiesId, ES_NUMBER | WS_BORDER | WS_TABSTOP, 134, 48, 60, 24));
  // WS_GROUP here and on the "from" field encloses the two radio buttons in one group, so checking
  // one clears the other. The order of the items matters for this.
  t.items.push_back(Item(kButtonClass, "All", kAllId, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 90, 120, 22));
  t.items.push_back(Item(kButtonClass, "Pages from:", kPagesId, BS_AUTORADIOBUTTON, 10, 120, 100, 22));
  t.items.push_back(Item(kEditClass, "", kFromId, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 114, 118, 50, 24));
  t.items.push_back(Item(kStaticClass, "to:", -1, SS_LEFT, 172, 122, 24, 18));
  t.items.push_back(Item(kEditClass, "", kToId, ES_NUMBER | WS_BORDER | WS_TABSTOP, 200, 118, 50, 24));
  t.items.push_back(Item(kButtonClass, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 220, 170, 80, 26));
  t.items.push_back(Item(kButtonClass, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 310, 170, 80, 26));
  return t;
}

void Fill(HWND hwnd, const PrintChoice& choice) {
  HWND printers = GetDlgItem(hwnd, kPrinterId);
  for (const std::string& name : choice.printers) SendMessage(printers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  auto at = std::find(choice.printers.begin(), choice.printers.end(), choice.printer);
  // The combo box has no sorting style, so its indexes match those of choice.printers; Read relies
  // on that to turn the selection back into a name. A printer not in the list selects the first.
  SendMessage(printers, CB_SETCURSEL, at == choice.printers.end() ? 0 : static_cast<WPARAM>(at - choice.printers.begin()), 0);
  SetDlgItemText(hwnd, kCopiesId, std::to_string(std::max(1, choice.copies)));
  SetDlgItemText(hwnd, kFromId, std::to_string(choice.fromPage));
  SetDlgItemText(hwnd, kToId, std::to_string(choice.toPage));
  SendMessage(GetDlgItem(hwnd, (choice.flags & PD_PAGENUMS) ? kPagesId : kAllId), BM_SETCHECK, BST_CHECKED, 0);
}

bool ShowPrintDialog(PrintChoice& choice) {
  const PrintChoice start = choice;
  auto proc = [&choice, start](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_INITDIALOG) {
      Fill(hwnd, start);
      // The listed function reads the controls anew at each call, starting from a copy, so listing
      // the values neither changes the caller's choice nor opens a box.
      ListOpenDialog({hwnd, kCaption, "", {IDOK, IDCANCEL}, IDOK, [hwnd, start] {
                        PrintChoice now = start;
                        Read(hwnd, now, false);
                        return ValueLines(now);
                      }});
      return true;
    }
    if (message != WM_COMMAND) return false;
    const auto id = static_cast<int32_t>(LoWord(wParam));
    if (id == IDOK) {
      PrintChoice now = choice;
      // A refused range counts as handled but does not end the dialog, so the user can correct it.
      if (!Read(hwnd, now, true)) return true;
      choice = now;
      EndDialog(hwnd, IDOK);
    } else if (id == IDCANCEL) {
      EndDialog(hwnd, IDCANCEL);
    }
    return true;
  };
  return RunCommonDialog(choice.owner, PrintTemplate(), proc);
}

void AnswerUnseen(PrintChoice& choice, const UnseenAnswer& unseen) {
  choice.printer = unseen.Value("printer", choice.printer);
  choice.copies = std::max(1, ValueNumber(unseen, "copies", choice.copies));
  // Without either end of a range, the page settings stay as the caller gave them.
  if (unseen.Value("from", "").empty() && unseen.Value("to", "").empty()) return;
  // A missing end takes the limit and one beyond it is pulled in: with pages 1 to 10, "to=4" alone
  // gives 1 to 4, and "from=0" with "to=50" gives 1 to 10.
  choice.fromPage = std::max(choice.minPage, ValueNumber(unseen, "from", choice.minPage));
  choice.toPage = std::min(choice.maxPage, ValueNumber(unseen, "to", choice.maxPage));
  choice.flags |= PD_PAGENUMS;
}

}  // namespace

bool PrintDlg(PrintChoice& choice) {
  // Cleared first, so that after a false result an error of 0 means cancelled rather than failed.
  SetCommDlgError(0);
  if (choice.printers.empty()) {
    SetCommDlgError(PDERR_NODEFAULTPRN);
    return false;
  }
  if (std::find(choice.printers.begin(), choice.printers.end(), choice.printer) == choice.printers.end()) {
    choice.printer = choice.printers.front();
  }
  // Answers without any dialog, and the first printer replaces even a valid choice.
  if (choice.flags & PD_RETURNDEFAULT) {
    choice.printer = choice.printers.front();
    return true;
  }
  UnseenAnswer unseen = AnswerWhenUnseen(kCaption, "");
  if (unseen.show) return ShowPrintDialog(choice);
  if (UnseenDialogAnswer(kCaption, unseen) != IDOK) return false;
  AnswerUnseen(choice, unseen);
  return true;
}

}  // namespace platform
