// The common dialogs, drawn with our own controls: open and save (a folder listing, a
// filter list, the file name), the folder browser, the font dialog, the print dialog and
// the modeless find dialog. Each is modal but find, and is owned by the window given.
// Flags, error codes and message names keep Windows' numbers.
//
// Where nobody can see them the answer policy decides (answer_policy.h), by the dialog's
// caption ("Open", "Save As", or the title an open or save dialog is given; "Browse For
// Folder", "Font", "Print", "Find"; the folder browser's text is its title): "ok" accepts the dialog's starting values with the rule's
// values over them, "cancel" cancels, "open" leaves the dialog for the test kit; with no
// rule a line goes to standard error and the dialog is cancelled. The values by dialog:
//   Open      path=FULL PATH, or folder=FOLDER with file=NAME (repeated for several);
//             filter=N (from 1)
//   Save As   path=FULL PATH; filter=N
//   Browse    folder=PATH
//   Font      face=NAME size=POINTS bold italic underline strikeout (each =0 or =1)
//             colour=R,G,B
//   Print     printer=NAME copies=N from=N to=N
//   Find      text=TEXT matchcase
// An answer the policy gives is taken as it stands: names are not checked against the files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/fonts.h"
#include "platform/gdi/types.h"
#include "platform/window/messages.h"

namespace platform {

// Why the last common dialog of the calling thread failed; 0 when it succeeded or the user
// cancelled.
uint32_t CommDlgExtendedError();
enum : uint32_t {
  CDERR_STRUCTSIZE = 0x0001,
  CDERR_INITIALIZATION = 0x0002,
  CDERR_NOTEMPLATE = 0x0003,
  CDERR_NOHINSTANCE = 0x0004,
  CDERR_LOADSTRFAILURE = 0x0005,
  CDERR_FINDRESFAILURE = 0x0006,
  CDERR_LOADRESFAILURE = 0x0007,
  CDERR_LOCKRESFAILURE = 0x0008,
  CDERR_MEMALLOCFAILURE = 0x0009,
  CDERR_MEMLOCKFAILURE = 0x000A,
  CDERR_NOHOOK = 0x000B,
  CDERR_REGISTERMSGFAIL = 0x000C,
  CDERR_DIALOGFAILURE = 0xFFFF,
  PDERR_NODEFAULTPRN = 0x1008,
  FNERR_BUFFERTOOSMALL = 0x3003,
};
// The text of a common-dialog error code (1-12 and 0xFFFF); "Unknown CommonDialog Error"
// for any other.
std::string CommonDialogErrorText(uint32_t code);

// Open and save.
enum : uint32_t {
  OFN_READONLY = 0x1,
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_HIDEREADONLY = 0x4,
  OFN_ALLOWMULTISELECT = 0x200,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
  OFN_EXPLORER = 0x80000,
};
struct OpenFileName {
  HWND owner = 0;
  // Pairs of description and pattern ("*.txt;*.csv"), each ended by a zero byte, the whole
  // by a second one.
  std::string filter;
  uint32_t filterIndex = 1;  // from 1, in and out
  // In: the starting name (up to the first zero byte). Out: the chosen path; with
  // OFN_ALLOWMULTISELECT and several names, the folder and the names, each ended by a zero
  // byte and the whole by a second. Its size is the room there is: a longer answer fails
  // with FNERR_BUFFERTOOSMALL.
  std::vector<char> file = std::vector<char>(260, '\0');
  std::string initialDir;
  uint32_t flags = 0;
  std::string defaultExtension;  // added to a saved name without one
  std::string title;             // the caption; empty: "Open" or "Save As"
};
bool GetOpenFileName(OpenFileName& ofn);
bool GetSaveFileName(OpenFileName& ofn);

// The folder browser: the tree starts at the special folder `root` (a CSIDL value; 0 the
// desktop) and cannot be left above it when one is given. The chosen folder's path, or
// empty when cancelled.
enum : uint32_t { BIF_RETURNONLYFSDIRS = 0x1, BIF_NEWDIALOGSTYLE = 0x40 };
std::string BrowseForFolder(HWND owner, const std::string& title, int32_t root, uint32_t flags);

// The font dialog.
enum : uint32_t { CF_SCREENFONTS = 0x1, CF_INITTOLOGFONTSTRUCT = 0x40, CF_EFFECTS = 0x100 };
struct ChooseFontChoice {
  HWND owner = 0;
  LogFont font;              // in and out; height in pixels
  int32_t pointSize = 100;   // tenths of a point, in and out
  uint32_t colour = 0;       // red + green * 256 + blue * 65536, in and out
  uint32_t flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
};
bool ChooseFont(ChooseFontChoice& choice);

// The print dialog: the printer among those offered, copies and the page range.
enum : uint32_t {
  PD_ALLPAGES = 0x0,
  PD_PAGENUMS = 0x2,
  PD_NOSELECTION = 0x4,
  PD_RETURNDEFAULT = 0x400,
  PD_HIDEPRINTTOFILE = 0x100000,
};
struct PrintChoice {
  HWND owner = 0;
  uint32_t flags = 0;
  std::vector<std::string> printers;  // offered, the default first
  std::string printer;                // out: the one chosen
  int32_t copies = 1;
  int32_t fromPage = 1, toPage = 1, minPage = 1, maxPage = 1;
};
// With PD_RETURNDEFAULT the default printer is taken without a dialog. No printer offered
// fails with PDERR_NODEFAULTPRN.
bool PrintDlg(PrintChoice& choice);

// The modeless find dialog. Each "Find Next" and the dialog's closing send the registered
// message "commdlg_FindReplace" to the owner with lParam pointing at the FindReplace,
// which must live until the dialog has ended: FR_FINDNEXT with the text and FR_MATCHCASE,
// or FR_DIALOGTERM.
constexpr char kFindMessageName[] = "commdlg_FindReplace";
enum : uint32_t {
  FR_DOWN = 0x1,
  FR_WHOLEWORD = 0x2,
  FR_MATCHCASE = 0x4,
  FR_FINDNEXT = 0x8,
  FR_DIALOGTERM = 0x40,
  FR_HIDEUPDOWN = 0x4000,
  FR_HIDEWHOLEWORD = 0x10000,
};
struct FindReplace {
  HWND owner = 0;
  uint32_t flags = 0;
  std::string findWhat;      // in and out
  size_t findWhatLimit = 64;  // the room for the text, its closing zero byte included
};
// The dialog, or 0 when it was cancelled unseen or could not be made.
HWND FindText(FindReplace* find);

}  // namespace platform
