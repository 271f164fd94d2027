// The open and save dialogs: the current folder's subfolders and the files its filter
// matches, the file name, and the filter list. A folder is entered by a double click, or by
// typing its name; a pattern typed as the name lists what it matches. Paths are in Windows
// form throughout.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/files/wildcard.h"
#include "platform/window/common_dialog_support.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/focus.h"
#include "platform/window/folder_listing.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Shows a dialog for choosing files, or takes the answer from a policy when no dialog is to be
// shown, and writes the chosen names into the caller's buffer. FileDialog sets up one Browsing
// record, which the dialog procedure and its helpers share. Clicks and the OK button lead to
// Accept, which enters a folder, applies a pattern or ends the dialog with an answer. Each change
// of folder or pattern goes through Refill, which lists the folder again.
constexpr int32_t kFolderId = 1088;
constexpr int32_t kListId = 1120;
constexpr int32_t kTypeId = 1136;
constexpr int32_t kNameId = 1152;

struct Filter {
  std::string description;
  std::string patterns;  // "*.txt;*.csv"
};

// Reads zero-terminated texts until an empty one or the end of the buffer, then pairs them up.
// "Text\0*.txt\0All\0*.*\0\0" gives two filters; a description without patterns at the end is
// dropped.
std::vector<Filter> ParseFilters(const std::string& buffer) {
  std::vector<std::string> texts;
  for (size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
    size_t end = buffer.find('\0', at);
    if (end == std::string::npos) end = buffer.size();
    texts.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  std::vector<Filter> filters;
  for (size_t i = 0; i + 1 < texts.size(); i += 2) filters.push_back({texts[i], texts[i + 1]});
  return filters;
}

// `"a.txt" "b.txt"` gives both names; anything else is one name.
std::vector<std::string> SplitNames(const std::string& text) {
  if (text.empty() || text[0] != '"') return {text};
  std::vector<std::string> names;
  // Each round takes one pair of quotes. An unclosed quote ends the search and empty quotes are
  // skipped, so the result can be empty.
  for (size_t at = 0; (at = text.find('"', at)) != std::string::npos;) {
    size_t end = text.find('"', at + 1);
    if (end == std::string::npos) break;
    if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

std::string WithExtension(const std::string& name, const std::string& extension) {
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  // A dot counts when it comes after the last slash: "C:\my.dir\notes" has none in its name and
  // gets the extension, while "notes.txt" is left alone.
  bool hasOne = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return extension.empty() || hasOne ? name : name + "." + extension;
}

// The buffer may be full with no zero byte, so the search for one stops at its size.
std::string StartName(const OpenFileName& ofn) { return std::string(ofn.file.data(), strnlen(ofn.file.data(), ofn.file.size())); }

// Writes the answer into the caller's buffer: one name as a path and its zero byte, several
// as the folder and the names and a second zero byte; false (FNERR_BUFFERTOOSMALL) when it
// does not fit.
bool WriteAnswer(OpenFileName& ofn, const std::string& folder, const std::vector<std::string>& names) {
  std::string answer;
  if (names.size() == 1) {
    answer = JoinPath(folder, names[0]) + '\0';
  } else {
    // The zero bytes are real characters of the string, so the size test below counts them. Folder
    // C:\d with names a and b gives "C:\d\0a\0b\0\0".
    answer = folder + '\0';
    for (const std::string& name : names) answer += name + '\0';
    answer += '\0';
  }
  if (answer.size() > ofn.file.size()) {
    SetCommDlgError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  // Reached when the answer fits, so a failure leaves the caller's buffer as it was. The fill
  // clears what is left of a longer starting name.
  std::fill(ofn.file.begin(), ofn.file.end(), '\0');
  std::copy(answer.begin(), answer.end(), ofn.file.begin());
  return true;
}

struct Browsing {
  // Belongs to the caller and must outlive the dialog, which writes the filter index and the
  // answer through it.
  OpenFileName* ofn;
  bool save;
  std::string caption;
  std::vector<Filter> filters;
  std::mutex mutex;  // the folder is read by the test kit's thread
  std::string folder;
  std::string typedPattern;  // a pattern typed as the name, until the filter changes
};

// A typed pattern wins over the filter list. With no filter selected the index is negative, and
// with no match in the filters everything is listed.
std::string PatternsOf(Browsing& b, HWND hwnd) {
  if (!b.typedPattern.empty()) return b.typedPattern;
  auto index = static_cast<int32_t>(SendMessage(GetDlgItem(hwnd, kTypeId), CB_GETCURSEL, 0, 0));
  return index >= 0 && index < static_cast<int32_t>(b.filters.size()) ? b.filters[static_cast<size_t>(index)].patterns : "*.*";
}

void Refill(Browsing& b, HWND hwnd) {
  std::string folder;
  {
    // The folder is copied so that the lock isn't held while the disk is read and messages are
    // sent.
    std::lock_guard<std::mutex> lock(b.mutex);
    folder = b.folder;
  }
  // A root is its own parent, so the comparison tells whether there is a folder to go up to.
  FillList(GetDlgItem(hwnd, kListId), FolderListing(folder, PatternsOf(b, hwnd), ParentFolder(folder) != folder));
  SetDlgItemText(hwnd, kFolderId, folder);
}

// Takes a line as the list shows it, either the up line or a folder's. Clearing the name matters
// because Accept would otherwise act on the old text at the next OK. A typed pattern stays in
// force in the new folder.
void Enter(Browsing& b, HWND hwnd, const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    b.folder = line == kUpLine ? ParentFolder(b.folder) : JoinPath(b.folder, FolderOfLine(line));
  }
  SetDlgItemText(hwnd, kNameId, "");
  Refill(b, hwnd);
}

// Returns false so that Acceptable can show the message and refuse in one statement.
bool Refuse(HWND hwnd, const Browsing& b, const std::string& text) {
  MessageBox(hwnd, text, b.caption, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

// Whether the names may be given as the answer: files to open must exist, a file to save
// over is confirmed, and the folder of each must exist.
bool Acceptable(HWND hwnd, const Browsing& b, const std::string& folder, const std::vector<std::string>& names) {
  // Stops at the first name that fails. Accept then returns without ending the dialog, so the user
  // can correct the name.
  const uint32_t flags = b.ofn->flags;
  for (const std::string& name : names) {
    std::string path = JoinPath(folder, name);
    if (!b.save && (flags & OFN_FILEMUSTEXIST) && !PathExists(path))
      return Refuse(hwnd, b, name + "\nFile not found.\nCheck the file name and try again.");
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(ParentFolder(path)))
      return Refuse(hwnd, b, name + "\nPath does not exist.\nCheck the path and try again.");
    if (b.save && (flags & OFN_OVERWRITEPROMPT) && PathExists(path) &&
        MessageBox(hwnd, name + " already exists.\nDo you want to replace it?", b.caption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return false;
  }
  return true;
}

// Tries the meanings of the name in order: nothing typed takes the selected line, a wildcard
// becomes the pattern, an existing folder is entered, and anything else is an answer to check.
void Accept(Browsing& b, HWND hwnd) {
  std::string text = TrimBlanks(GetDlgItemText(hwnd, kNameId));
  if (text.empty()) {
    std::string line = SelectedListText(GetDlgItem(hwnd, kListId));
    if (line.empty()) return;
    if (IsFolderLine(line)) return Enter(b, hwnd, line);
    text = line;
  }
  if (HasWildcard(text)) {
    b.typedPattern = text;
    return Refill(b, hwnd);
  }
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(b.mutex);
    folder = b.folder;
  }
  std::vector<std::string> names = (b.ofn->flags & OFN_ALLOWMULTISELECT) ? SplitNames(text) : std::vector<std::string>{text};
  // Text such as two quotes with nothing between them gives no names, and the dialog stays open.
  if (names.empty()) return;
  // Enter expects a list line, so the name is put in brackets like the folders in the list.
  if (names.size() == 1 && IsFolder(JoinPath(folder, names[0]))) return Enter(b, hwnd, "[" + names[0] + "]");
  // Comes after the folder test, so that typing "docs" can open that folder, and before
  // Acceptable, so that the overwrite question is about the final name.
  if (b.save) names[0] = WithExtension(names[0], b.ofn->defaultExtension);
  if (!Acceptable(hwnd, b, folder, names)) return;
  // The list counts from 0 and filterIndex from 1; no selection, which is -1, becomes 0.
  b.ofn->filterIndex = static_cast<uint32_t>(SendMessage(GetDlgItem(hwnd, kTypeId), CB_GETCURSEL, 0, 0) + 1);
  // An answer too long for the buffer ends the dialog as cancelled, and the error code set by
  // WriteAnswer tells the two apart.
  EndDialog(hwnd, WriteAnswer(*b.ofn, folder, names) ? IDOK : IDCANCEL);
}

void ListChanged(Browsing& b, HWND hwnd, uint32_t code) {
  std::string line = SelectedListText(GetDlgItem(hwnd, kListId));
  if (line.empty()) return;
  // Selecting a folder leaves the name alone, so a name typed for saving survives a look through
  // the folders.
  if (code == LBN_SELCHANGE && !IsFolderLine(line)) SetDlgItemText(hwnd, kNameId, line);
  if (code != LBN_DBLCLK) return;
  if (IsFolderLine(line)) return Enter(b, hwnd, line);
  // The name is set again on a double click because Accept reads the name field before it looks at
  // the list.
  SetDlgItemText(hwnd, kNameId, line);
  Accept(b, hwnd);
}

DialogTemplate BrowsingTemplate(const Browsing& b) {
  DialogTemplate t{b.caption, 440, 330, {}};
  t.items.push_back(Item(kStaticClass, "Look in:", -1, SS_LEFT, 10, 12, 60, 18));
  t.items.push_back(Item(kStaticClass, "", kFolderId, SS_LEFT, 74, 12, 356, 18));
  t.items.push_back(Item(kListBoxClass, "", kListId, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 10, 36, 420, 200));
  t.items.push_back(Item(kStaticClass, "File name:", -1, SS_LEFT, 10, 250, 80, 18));
  t.items.push_back(Item(kEditClass, "", kNameId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 94, 246, 240, 24));
  t.items.push_back(Item(kStaticClass, "Files of type:", -1, SS_LEFT, 10, 288, 84, 18));
  t.items.push_back(Item(kComboBoxClass, "", kTypeId, CBS_DROPDOWNLIST | WS_TABSTOP, 94, 284, 240, 24));
  t.items.push_back(Item(kButtonClass, b.save ? "Save" : "Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 350, 246, 80, 26));
  t.items.push_back(Item(kButtonClass, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 350, 284, 80, 26));
  return t;
}

// The procedure and the listing callback each hold a share of the record, so it lives as long as
// either may run.
bool ShowBrowsing(const std::shared_ptr<Browsing>& b) {
  auto proc = [b](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_INITDIALOG) {
      HWND types = GetDlgItem(hwnd, kTypeId);
      for (const Filter& f : b->filters) SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.description.c_str()));
      // An index of 0 or one beyond the filters falls back to the first filter.
      uint32_t index = b->ofn->filterIndex >= 1 && b->ofn->filterIndex <= b->filters.size() ? b->ofn->filterIndex : 1;
      // Must come before Refill, which reads the selected filter to know what to list.
      SendMessage(types, CB_SETCURSEL, index - 1, 0);
      SetDlgItemText(hwnd, kNameId, StartName(*b->ofn));
      Refill(*b, hwnd);
      ListOpenDialog({hwnd, b->caption, "", {IDOK, IDCANCEL}, IDOK, [b] {
                        std::lock_guard<std::mutex> lock(b->mutex);
                        return std::vector<std::string>{"folder=" + b->folder};
                      }});
      SetFocus(GetDlgItem(hwnd, kNameId));
      return true;
    }
    if (message != WM_COMMAND) return false;
    const auto id = static_cast<int32_t>(LoWord(wParam));
    const uint32_t code = HiWord(wParam);
    if (id == IDOK) Accept(*b, hwnd);
    else if (id == IDCANCEL) EndDialog(hwnd, IDCANCEL);
    else if (id == kListId) ListChanged(*b, hwnd, code);
    else if (id == kTypeId && code == CBN_SELCHANGE) {
      // Without this PatternsOf would go on returning the typed pattern and the chosen filter
      // would have no effect.
      b->typedPattern.clear();
      Refill(*b, hwnd);
    }
    return true;
  };
  return RunCommonDialog(b->ofn->owner, BrowsingTemplate(*b), proc);
}

// The policy's answer: the names given (or the starting one) in the folder given (or the
// starting one).
bool AnswerUnseen(OpenFileName& ofn, bool save, const UnseenAnswer& unseen) {
  std::vector<std::string> names;
  for (const auto& [key, value] : unseen.values) {
    if (key == "file" || key == "path") names.push_back(value);
  }
  // The starting name serves when the policy gives none; with neither there is no answer, and the
  // call fails.
  if (names.empty() && !StartName(ofn).empty()) names.push_back(StartName(ofn));
  if (names.empty()) return false;
  if (save) names[0] = WithExtension(names[0], ofn.defaultExtension);
  ofn.filterIndex = static_cast<uint32_t>(ValueNumber(unseen, "filter", static_cast<int32_t>(ofn.filterIndex)));
  return WriteAnswer(ofn, FullFolder(unseen.Value("folder", ofn.initialDir)), names);
}

bool FileDialog(OpenFileName& ofn, bool save) {
  // Clears the error of an earlier dialog, so that a code found after a failure comes from this
  // call.
  SetCommDlgError(0);
  auto b = std::make_shared<Browsing>();
  b->ofn = &ofn;
  b->save = save;
  b->caption = !ofn.title.empty() ? ofn.title : save ? "Save As" : "Open";
  b->filters = ParseFilters(ofn.filter);
  b->folder = FullFolder(ofn.initialDir);
  UnseenAnswer unseen = AnswerWhenUnseen(b->caption, "");
  if (unseen.show) return ShowBrowsing(b);
  // The buffer is written when the policy's answer is IDOK; otherwise the second half isn't run
  // and the call returns false.
  return UnseenDialogAnswer(b->caption, unseen) == IDOK && AnswerUnseen(ofn, save, unseen);
}

}  // namespace

bool GetOpenFileName(OpenFileName& ofn) { return FileDialog(ofn, false); }

bool GetSaveFileName(OpenFileName& ofn) { return FileDialog(ofn, true); }

}  // namespace platform
