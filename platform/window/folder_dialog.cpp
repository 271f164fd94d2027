// The folder browser: the title, the folder shown and its subfolders. A double click enters
// a folder; OK gives the selected subfolder, or the folder shown when none is selected.
#include <memory>
#include <mutex>

#include "platform/paths/paths.h"
#include "platform/paths/specialfolders.h"
#include "platform/window/common_dialog_support.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/folder_listing.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Lets a user walk through folders and returns the one accepted, or an empty string.
// BrowseForFolder sets up a shared FolderBrowsing and either runs the modal dialog or takes the
// prepared answer. Inside the dialog, Enter changes the folder and Refill redraws from it, while
// Accept stores the result that BrowseForFolder reads after the dialog has closed. The mutex
// guards the current folder, since another thread may ask for it while the dialog is open.
constexpr char kCaption[] = "Browse For Folder";
constexpr int32_t kFolderId = 1001;
constexpr int32_t kListId = 1002;

struct FolderBrowsing {
  std::string title;
  std::string root;  // empty: the browser may go up to the file system's root
  std::mutex mutex;  // the folder is read by the test kit's thread
  std::string folder;
  std::string chosen;
};

// Copies the folder under the lock and releases it before touching the controls. The up line is
// left out at the browser's root and wherever ParentFolder returns its argument, as it does for
// "C:\", so Enter needs no root check of its own.
void Refill(FolderBrowsing& b, HWND hwnd) {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    folder = b.folder;
  }
  bool withUp = folder != b.root && ParentFolder(folder) != folder;
  // The empty pattern list keeps files out, leaving only folder lines.
  FillList(GetDlgItem(hwnd, kListId), FolderListing(folder, "", withUp));
  SetDlgItemText(hwnd, kFolderId, folder);
}

// Expects a line that passed IsFolderLine. With "C:\Temp" shown, "[Logs]" leads to "C:\Temp\Logs"
// and the up line to "C:\".
void Enter(FolderBrowsing& b, HWND hwnd, const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    b.folder = line == kUpLine ? ParentFolder(b.folder) : JoinPath(b.folder, FolderOfLine(line));
  }
  Refill(b, hwnd);
}

void Accept(FolderBrowsing& b, HWND hwnd) {
  std::string line = SelectedListText(GetDlgItem(hwnd, kListId));
  std::lock_guard<std::mutex> lock(b.mutex);
  // The up line also counts as a folder line, so it is excluded here: OK with it selected accepts
  // the folder shown, not its parent.
  b.chosen = IsFolderLine(line) && line != kUpLine ? JoinPath(b.folder, FolderOfLine(line)) : b.folder;
  EndDialog(hwnd, IDOK);
}

DialogTemplate BrowserTemplate(const FolderBrowsing& b) {
  DialogTemplate t{kCaption, 420, 350, {}};
  t.items.push_back(Item(kStaticClass, b.title, -1, SS_LEFT, 10, 10, 400, 36));
  t.items.push_back(Item(kStaticClass, "", kFolderId, SS_LEFT, 10, 50, 400, 18));
  t.items.push_back(Item(kListBoxClass, "", kListId, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 10, 72, 400, 228));
  t.items.push_back(Item(kButtonClass, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 240, 312, 80, 26));
  t.items.push_back(Item(kButtonClass, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 330, 312, 80, 26));
  return t;
}

bool ShowBrowser(HWND owner, const std::shared_ptr<FolderBrowsing>& b) {
  auto proc = [b](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_INITDIALOG) {
      Refill(*b, hwnd);
      // The callback holds its own shared pointer, so the state lives as long as the callback
      // does.
      ListOpenDialog({hwnd, kCaption, b->title, {IDOK, IDCANCEL}, IDOK, [b] {
                        std::lock_guard<std::mutex> lock(b->mutex);
                        return std::vector<std::string>{"folder=" + b->folder};
                      }});
      return true;
    }
    if (message != WM_COMMAND) return false;
    const auto id = static_cast<int32_t>(LoWord(wParam));
    if (id == IDOK) {
      Accept(*b, hwnd);
    } else if (id == IDCANCEL) {
      EndDialog(hwnd, IDCANCEL);
    } else if (id == kListId && HiWord(wParam) == LBN_DBLCLK) {
      std::string line = SelectedListText(GetDlgItem(hwnd, kListId));
      if (IsFolderLine(line)) Enter(*b, hwnd, line);
    }
    return true;
  };
  return RunCommonDialog(owner, BrowserTemplate(*b), proc);
}

}  // namespace

std::string BrowseForFolder(HWND owner, const std::string& title, int32_t root, uint32_t) {
  SetCommDlgError(0);
  auto start = SpecialFolderPath(root, false);
  if (!start) return "";
  auto b = std::make_shared<FolderBrowsing>();
  b->title = title;
  b->folder = WindowsPath(*start);
  // For the desktop the root stays empty, which matches no real folder, so only the file system's
  // root stops the way up. Any other start folder becomes the upper limit.
  if (root != kCsidlDesktop) b->root = b->folder;
  UnseenAnswer unseen = AnswerWhenUnseen(kCaption, title);
  if (unseen.show) return ShowBrowser(owner, b) ? b->chosen : "";
  if (UnseenDialogAnswer(kCaption, unseen) != IDOK) return "";
  return FullFolder(unseen.Value("folder", b->folder));
}

}  // namespace platform
