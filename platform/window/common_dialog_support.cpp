// The common dialogs' shared pieces: the thread's extended error, the error texts, and
// running a dialog or deciding it unseen.
#include "platform/window/common_dialog_support.h"

#include <cstdio>
#include <cstdlib>

#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Holds what the common dialogs share: an error code for each thread, the texts of the codes, the
// answer for an unseen dialog, and helpers for templates and list boxes. RunCommonDialog stores a
// code when the dialog cannot be made, and CommDlgExtendedError must be called on that same thread
// to read it. OK and Cancel leave an earlier code standing, so a caller that wants 0 afterwards
// clears it with SetCommDlgError first.
thread_local uint32_t lastCommDlgError = 0;

struct ErrorText {
  uint32_t code;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {CDERR_STRUCTSIZE, "The lStructSize member of the initialization structure for the corresponding common dialog box is invalid."},
    {CDERR_INITIALIZATION, "The common dialog box function failed during initialization. This error often occurs when sufficient memory is not available."},
    {CDERR_NOTEMPLATE, "The ENABLETEMPLATE flag was set in the Flags member of the initialization structure for the corresponding common dialog box, but you failed to provide a corresponding template."},
    {CDERR_NOHINSTANCE, "The ENABLETEMPLATE flag was set in the Flags member of the initialization structure for the corresponding common dialog box, but you failed to provide a corresponding instance handle."},
    {CDERR_LOADSTRFAILURE, "The common dialog box function failed to load a specified string."},
    {CDERR_FINDRESFAILURE, "The common dialog box function failed to find a specified resource."},
    {CDERR_LOADRESFAILURE, "The common dialog box function failed to load a specified resource."},
    {CDERR_LOCKRESFAILURE, "The common dialog box function failed to lock a specified resource."},
    {CDERR_MEMALLOCFAILURE, "The common dialog box function was unable to allocate memory for internal structures."},
    {CDERR_MEMLOCKFAILURE, "The common dialog box function was unable to lock the memory associated with a handle."},
    {CDERR_NOHOOK, "The ENABLEHOOK flag was set in the Flags member of the initialization structure for the corresponding common dialog box, but you failed to provide a pointer to a corresponding hook procedure."},
    {CDERR_REGISTERMSGFAIL, "The RegisterWindowMessage function returned an error code when it was called by the common dialog box function."},
    {CDERR_DIALOGFAILURE, "The dialog box could not be created. The common dialog box function's call to the DialogBox function failed. For example, this error occurs if the common dialog box call specifies an invalid window handle."},
};

}  // namespace

uint32_t CommDlgExtendedError() { return lastCommDlgError; }

void SetCommDlgError(uint32_t code) { lastCommDlgError = code; }

// Searches the table from the top. PDERR_NODEFAULTPRN and FNERR_BUFFERTOOSMALL have no entry in it
// and so get the unknown text.
std::string CommonDialogErrorText(uint32_t code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return "Unknown CommonDialog Error";
}

// OK and Cancel from a rule pass through. Button 0, no rule, leaves a line and cancels; a rule
// naming another button cancels without a line.
int32_t UnseenDialogAnswer(const std::string& caption, const UnseenAnswer& unseen) {
  if (unseen.button == IDOK || unseen.button == IDCANCEL) return unseen.button;
  if (unseen.button == 0) {
    std::fprintf(stderr, "[dialog] %s\n[answer] Cancel\n", caption.c_str());
    std::fflush(stderr);
  }
  return IDCANCEL;
}

// A value that is given but empty counts as not given. Other text goes through strtol, so "12pt"
// gives 12 and "abc" gives 0, not the fallback.
int32_t ValueNumber(const UnseenAnswer& unseen, const std::string& name, int32_t fallback) {
  std::string text = unseen.Value(name, "");
  return text.empty() ? fallback : static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

bool RunCommonDialog(HWND owner, const DialogTemplate& dialog, DialogProc proc) {
  intptr_t answer = DialogBoxIndirect(owner, dialog, std::move(proc), 0);
  // -1 is a dialog that could not be made, as distinct from one the user cancelled; both return
  // false, and only the error code tells them apart.
  if (answer == -1) SetCommDlgError(CDERR_DIALOGFAILURE);
  return answer == IDOK;
}

DialogItem Item(const char* className, const std::string& text, int32_t id, uint32_t style, int32_t x, int32_t y,
                int32_t width, int32_t height) {
  return DialogItem{className, text, id, style, Rect{x, y, x + width, y + height}};
}

void FillList(HWND list, const std::vector<std::string>& lines) {
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  // The pointer into the line is good for the length of the call, which is enough because
  // SendMessage returns only after the message was handled.
  for (const std::string& line : lines) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

std::string SelectedListText(HWND list) {
  auto index = static_cast<int32_t>(SendMessage(list, LB_GETCURSEL, 0, 0));
  // A list box answers LB_ERR, which is -1, when nothing is selected.
  if (index < 0) return "";
  auto length = static_cast<int32_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
  if (length < 0) return "";
  // LB_GETTEXT also writes a closing zero byte, so "abc" needs 4 bytes; the resize below drops the
  // zero from the result again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace platform
