// The transfer dialog of the window's export commands, and the CSV file.
#include "zov/window/window_export.h"

#include <vector>

#include "common/failure.h"
#include "platform/files/file.h"
#include "platform/paths/specialfolders.h"
#include "platform/window/common_dialog_support.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/spreadsheet_export.h"
#include "zov/window/window_commands.h"

namespace {

constexpr char kCaption[] = "Tarvo Report Transfer to Microsoft EXCEL";
constexpr int32_t kExcludeHeadersId = 1007;
// This counts the terminator the dialog writes, so the longest name that fits has 255 characters.
constexpr size_t kCsvNameRoom = 256;

// The buttons end at 266 + 82 = 348, which leaves the same margin of 12 on the right of the 360
// wide dialog as the check box has on the left. OK is the default button, so Enter chooses it.
platform::DialogTemplate TransferTemplate() {
  using platform::Item;
  platform::DialogTemplate t{kCaption, 360, 90, {}};
  t.items.push_back(Item(platform::kButtonClass, "Exclude Column Headers", kExcludeHeadersId,
                         platform::BS_AUTOCHECKBOX | platform::WS_TABSTOP, 12, 14, 220, 22));
  t.items.push_back(Item(platform::kButtonClass, "OK", platform::IDOK, platform::BS_DEFPUSHBUTTON | platform::WS_TABSTOP,
                         266, 10, 82, 26));
  t.items.push_back(Item(platform::kButtonClass, "Cancel", platform::IDCANCEL,
                         platform::BS_PUSHBUTTON | platform::WS_TABSTOP, 266, 44, 82, 26));
  return t;
}

bool HeadersExcluded(platform::HWND dialog) {
  return platform::SendMessage(platform::GetDlgItem(dialog, kExcludeHeadersId), platform::BM_GETCHECK, 0, 0) ==
         platform::BST_CHECKED;
}

// The transfer dialog; OK and Cancel both keep the check box for the export. True for OK.
bool AskTransfer(OWindow* w) {
  // The caption is also the key under which a run without a visible dialog finds its answer, so
  // changing the text changes which answer is found.
  platform::UnseenAnswer unseen = platform::AnswerWhenUnseen(kCaption, "");
  if (!unseen.show) {
    int32_t answer = platform::UnseenDialogAnswer(kCaption, unseen);
    // Set whatever the answer was, as the dialog does for Cancel too. With no "exclude" value
    // given, the headers stay in.
    w->exclude_column_headers = platform::ValueNumber(unseen, "exclude", 0) != 0;
    return answer == platform::IDOK;
  }
  auto proc = [w](platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM,
                  platform::LRESULT*) {
    if (message == platform::WM_INITDIALOG) {
      // Whoever lists open dialogs gets the check box as "exclude=1" or "exclude=0", the same key
      // that the unseen answer is read by. The function captures the dialog handle by value,
      // because it is called after this message has returned.
      platform::ListOpenDialog({dialog, kCaption, "", {platform::IDOK, platform::IDCANCEL}, platform::IDOK, [dialog] {
                                  return std::vector<std::string>{std::string("exclude=") +
                                                                  (HeadersExcluded(dialog) ? "1" : "0")};
                                }});
      return true;
    }
    if (message != platform::WM_COMMAND) return false;
    const auto id = static_cast<int32_t>(platform::LoWord(wParam));
    if (id != platform::IDOK && id != platform::IDCANCEL) return false;
    // Read before EndDialog, while the check box still exists.
    w->exclude_column_headers = HeadersExcluded(dialog);
    platform::EndDialog(dialog, id);
    return true;
  };
  return platform::DialogBoxIndirect(w->hwnd, TransferTemplate(), proc, 0) == platform::IDOK;
}

// The CSV file's name from a save dialog starting on the user's desktop; empty when
// cancelled.
std::string AskCsvFileName(OWindow* w) {
  platform::OpenFileName ofn;
  ofn.owner = w->hwnd;
  ofn.title = "Specify a location to write the csv file to";
  // The explicit length keeps the inner zeros, at which a plain C string would stop. It is 27 for
  // the label, 1 zero, 5 for the pattern, 2 written zeros and the literal's own terminator, 36 in
  // all.
  ofn.filter = std::string("Comma Seperated Value Files\0*.csv\0\0", 36);
  ofn.file = std::vector<char>(kCsvNameRoom, '\0');
  ofn.initialDir = platform::SpecialFolderPath(platform::kCsidlDesktopDirectory, false).value_or("");
  if (!platform::GetSaveFileName(ofn)) return "";
  return std::string(ofn.file.data());
}

// The text is collected before the file is opened, and WindowCsvText has let go of the display
// lock by then, so slow file work does not hold up the window's drawing. A cancelled dialog leaves
// the disk untouched; an existing file of the chosen name is replaced.
void WriteCsvFile(OWindow* w) {
  std::string path = AskCsvFileName(w);
  if (path.empty()) return;
  std::string text = WindowCsvText(w);
  platform::FileHandle file =
      platform::OpenFile(path, platform::kGenericWrite, 0, platform::kCreateAlways);
  uint32_t done = 0;
  bool written = file != platform::kInvalidFile && platform::WriteFile(file, text.data(), text.size(), &done);
  // CloseFile stands first so that the handle is closed even after a failed write; a failed close
  // also counts as not written.
  if (file != platform::kInvalidFile) written = platform::CloseFile(file) && written;
  if (!written) Warning("Cannot write the csv file %s because %s", path.c_str(), LastErrorName());
}

}  // namespace

std::string WindowCsvText(OWindow* w) {
  std::string text;
  DisplayLock lock(w);
  // Kept across page cells and moved on only by items that are taken, so a skipped item never
  // causes a line break. Items "a," and "b" at top 100 and "c" at top 300 give "a,b", CR LF, "c",
  // with no line end after the last.
  const DisplayItem* previous = nullptr;
  for (PageCell* cell = w->cells; cell; cell = cell->next) {
    for (const DisplayItem* item = cell->items; item; item = item->next) {
      if (item->kind != kItemText || (item->flags & kIfExcluded)) continue;
      if (previous && item->rect.top != previous->rect.top) text += "\r\n";
      text += std::get<TextData>(item->data).text;
      previous = item;
    }
  }
  return text;
}

void ExportCommand(OWindow* w, bool workbook) {
  if (!AskTransfer(w)) return;
  BusyWindow busy(w);
  // A negative answer from the workbook export falls through to the CSV file; zero or more means
  // the work is done.
  if (workbook && ExportToExcel(w, w->column_widths) >= 0) return;
  WriteCsvFile(w);
}
