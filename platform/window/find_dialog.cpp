// The modeless find dialog: the text and "Match case". "Find Next" and the dialog's end are
// sent to the owner as the registered find message with the caller's FindReplace.
#include <algorithm>

#include "platform/desktop/atoms.h"
#include "platform/window/common_dialog_support.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Builds a modeless dialog around a FindReplace that the caller owns, and reports every search and
// the dialog's end through that same structure. FindText registers the message, creates the window
// and returns at once; the dialog procedure then handles the button commands. The procedure keeps
// only the pointer, so the structure must stay alive until the owner has handled FR_DIALOGTERM.
// When the dialog is not to be shown, the same path runs, driven by posted button commands instead
// of a user.
constexpr char kCaption[] = "Find";
constexpr int32_t kTextId = 1152;
constexpr int32_t kMatchCaseId = 1041;

DialogTemplate FindTemplate() {
  DialogTemplate t{kCaption, 380, 100, {}};
  t.items.push_back(Item(kStaticClass, "Find what:", -1, SS_LEFT, 10, 14, 70, 18));
  t.items.push_back(Item(kEditClass, "", kTextId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 84, 10, 190, 24));
  t.items.push_back(Item(kButtonClass, "Match case", kMatchCaseId, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 60, 150, 22));
  t.items.push_back(Item(kButtonClass, "Find Next", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 288, 10, 82, 26));
  t.items.push_back(Item(kButtonClass, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 288, 44, 82, 26));
  return t;
}

// Clears both event bits before setting the new one, so the owner sees one event at a time while
// flags such as FR_MATCHCASE survive. SendMessage returns only after the owner has handled it.
void Tell(FindReplace* find, uint32_t message, uint32_t event) {
  find->flags = (find->flags & ~(FR_FINDNEXT | FR_DIALOGTERM)) | event;
  SendMessage(find->owner, message, 0, reinterpret_cast<LPARAM>(find));
}

void FindNext(HWND hwnd, FindReplace* find, uint32_t message) {
  std::string text = GetDlgItemText(hwnd, kTextId);
  // The limit counts one place beyond the text: 80 keeps at most 79 characters, and 0 gives an
  // empty text instead of wrapping below zero.
  find->findWhat = text.substr(0, find->findWhatLimit > 0 ? find->findWhatLimit - 1 : 0);
  bool matchCase = SendMessage(GetDlgItem(hwnd, kMatchCaseId), BM_GETCHECK, 0, 0) == BST_CHECKED;
  find->flags = matchCase ? find->flags | FR_MATCHCASE : find->flags & ~FR_MATCHCASE;
  Tell(find, message, FR_FINDNEXT);
}

}  // namespace

HWND FindText(FindReplace* find) {
  SetCommDlgError(0);
  const uint32_t message = RegisterWindowMessage(kFindMessageName);
  if (message == 0) {
    SetCommDlgError(CDERR_REGISTERMSGFAIL);
    return 0;
  }
  UnseenAnswer unseen = AnswerWhenUnseen(kCaption, "");
  if (!unseen.show) {
    if (UnseenDialogAnswer(kCaption, unseen) != IDOK) return 0;
    // Stored before the dialog exists, because WM_INITDIALOG fills the controls from these fields.
    find->findWhat = unseen.Value("text", find->findWhat);
    find->flags = ValueNumber(unseen, "matchcase", (find->flags & FR_MATCHCASE) != 0) ? find->flags | FR_MATCHCASE
                                                                                      : find->flags & ~FR_MATCHCASE;
  }
  auto proc = [find, message](HWND hwnd, uint32_t m, WPARAM wParam, LPARAM, LRESULT*) {
    if (m == WM_INITDIALOG) {
      SetDlgItemText(hwnd, kTextId, find->findWhat);
      SendMessage(GetDlgItem(hwnd, kMatchCaseId), BM_SETCHECK, (find->flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED, 0);
      ListOpenDialog({hwnd, kCaption, "", {IDOK, IDCANCEL}, IDOK, [hwnd] {
                        bool matchCase = SendMessage(GetDlgItem(hwnd, kMatchCaseId), BM_GETCHECK, 0, 0) == BST_CHECKED;
                        return std::vector<std::string>{"text=" + GetDlgItemText(hwnd, kTextId),
                                                        std::string("matchcase=") + (matchCase ? "1" : "0")};
                      }});
      return true;
    }
    if (m != WM_COMMAND) return false;
    const auto id = static_cast<int32_t>(LoWord(wParam));
    if (id == IDOK) {
      FindNext(hwnd, find, message);
    } else if (id == IDCANCEL) {
      // The owner hears of the end while the window still exists. A modeless dialog is closed with
      // DestroyWindow, not EndDialog.
      Tell(find, message, FR_DIALOGTERM);
      DestroyWindow(hwnd);
    }
    return true;
  };
  HWND hwnd = CreateDialogIndirect(find->owner, FindTemplate(), proc, 0);
  if (!hwnd) {
    SetCommDlgError(CDERR_DIALOGFAILURE);
    return 0;
  }
  // Posted, not sent, so FindText can return the handle before the owner receives anything. The
  // order matters: IDCANCEL destroys the window that IDOK reads.
  if (!unseen.show) {
    // The policy's answer: one search for its text, then the dialog ends.
    PostMessage(hwnd, WM_COMMAND, IDOK, 0);
    PostMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
  }
  return hwnd;
}

}  // namespace platform
