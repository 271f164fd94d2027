// Dialog boxes made from templates of our own: a caption, a client size and the controls,
// each a class, text, id, style and place. A dialog is a window of the class "#32770": its
// procedure gets WM_INITDIALOG once the controls exist, then the controls' notifications;
// the dialog keys (Tab, arrows, Enter for the default button, Escape for Cancel) work in
// its loop, and the close box means Cancel. A modal dialog runs in the shared modal loop
// until EndDialog; a modeless one lives in its owner's thread's loop.
//
// Every dialog waiting for an answer is listed for the test kit ("boxes", "answer",
// "values"), with its buttons and the values it would give now.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/types.h"
#include "platform/window/messages.h"

namespace platform {

constexpr char kDialogClass[] = "#32770";

// The ids of the standard buttons, which are also the answers of message boxes.
enum : int32_t {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
  IDTRYAGAIN = 10,
  IDCONTINUE = 11,
};

// wParam: the control that takes the focus; lParam: the dialog's parameter. A procedure
// that answers false has set the focus itself.
constexpr uint32_t WM_INITDIALOG = 0x0110;
// Asks a dialog for its default button: answers MAKELONG(id, DC_HASDEFID).
constexpr uint32_t DM_GETDEFID = WM_USER + 0;
constexpr uint32_t DC_HASDEFID = 0x534B;

struct DialogItem {
  std::string className;
  std::string text;
  int32_t id = 0;
  uint32_t style = 0;  // WS_CHILD and WS_VISIBLE are added
  Rect place;          // client pixels of the dialog
};

struct DialogTemplate {
  std::string caption;
  int32_t width = 0;  // client area
  int32_t height = 0;
  std::vector<DialogItem> items;
};

// A dialog's procedure: true when it handled the message (its answer then is `*result`,
// 0 unless set); false passes the message on to the dialog's own handling.
using DialogProc = std::function<bool(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

// Shows the dialog and runs the modal loop until EndDialog; the owner is disabled meanwhile.
// The result given to EndDialog; -1 when the dialog could not be made; 0 when a WM_QUIT
// ended the loop first (the quit is posted again for the outer loop).
intptr_t DialogBoxIndirect(HWND owner, const DialogTemplate& dialog, DialogProc proc, LPARAM parameter);
// Makes a modeless dialog (shown); 0 when it could not be made. It is destroyed by its own
// procedure (DestroyWindow) or with its owner's thread.
HWND CreateDialogIndirect(HWND owner, const DialogTemplate& dialog, DialogProc proc, LPARAM parameter);
// Ends a modal dialog with the result; false for a window that is no modal dialog.
bool EndDialog(HWND dialog, intptr_t result);

// The text of a dialog's control, and setting it.
std::string GetDlgItemText(HWND dialog, int32_t id);
bool SetDlgItemText(HWND dialog, int32_t id, const std::string& text);

// What the test kit sees of a dialog waiting for an answer. `values` lines are "name=value".
struct OpenDialog {
  HWND hwnd = 0;
  std::string caption;
  std::string text;
  std::vector<int32_t> buttons;
  int32_t defaultButton = 0;
  std::function<std::vector<std::string>()> values;
};
// Lists the dialog until it is destroyed. The test kit calls `values` on its own thread,
// with no lock held, so it may send messages to the dialog's controls.
void ListOpenDialog(const OpenDialog& dialog);
std::vector<OpenDialog> OpenDialogs();

}  // namespace platform
