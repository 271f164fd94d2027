// Message boxes: modal dialogs with Windows' styles and answers: the text, and a row of
// buttons of which one is the default (Enter) and Cancel, or a lone OK, answers Escape and
// the close box. Where nobody can see them the answer policy decides (answer_policy.h): a
// rule matching the caption or text gives the button, or leaves the box open for the test
// kit to answer; with no rule the box is written to standard error and takes its default
// button, so a batch run never hangs.
#pragma once
#include "platform/window/answer_policy.h"
#include "platform/window/dialog.h"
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

// The box's answer (IDOK ...), or 0 (last error 87) for an unknown box type.
int32_t MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t style);

}  // namespace platform
