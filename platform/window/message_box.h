// Message boxes: modal windows with Windows' styles and answers. Where nobody can see them
// (headless: TARVO_HEADLESS set or no DISPLAY, or no drawing backend), an answer policy
// decides: a rule matching the caption or text gives the button, or leaves the box open
// for the test kit to answer; with no rule the box is written to standard error and takes
// its default button, so a batch run never hangs.
#pragma once
#include "platform/window/messages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_CANCELTRYCONTINUE = 0x6,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONSTOP = 0x10,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONWARNING = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFBUTTON4 = 0x300,
  MB_DEFMASK = 0xF00,
  MB_APPLMODAL = 0x0000,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};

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

// How a box or dialog is answered where nobody may see it (headless: TARVO_HEADLESS set or
// no DISPLAY, or no drawing backend): shown as a modal window when there is a screen or the
// policy leaves it open; otherwise answered at once with the button of the policy's rule,
// or button 0 when no rule matched (the caller then writes it to standard error and takes
// its default).
struct UnseenAnswer {
  bool show;
  int32_t button;
};
UnseenAnswer AnswerWhenUnseen(const std::string& caption, const std::string& text);

// The box's answer (IDOK ...), or 0 (last error 87) for an unknown box type.
int32_t MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t style);

// The window class of message boxes.
constexpr char kMessageBoxClass[] = "#32770";

struct OpenMessageBox {
  HWND hwnd;
  std::string caption;
  std::string text;
  std::vector<int32_t> buttons;
  int32_t defaultButton;
};
// The boxes of this process that wait for an answer.
std::vector<OpenMessageBox> OpenMessageBoxes();

// "OK", "Cancel", ... "Try Again", "Continue"; empty for other numbers.
std::string ButtonName(int32_t button);
// The answer a name gives ("ok", "Yes", "try again", "tryagain" ...), or 0.
int32_t ButtonByName(const std::string& name);

}  // namespace platform
