// The caret of an interpreter window and the keyboard focus: the caret stands at the output
// position while the window has the focus, its height that of the focus field or of a line;
// window flags 0x400 shows it only in input fields. The interpreter thread moves it by
// posting and sending the private messages below; the window thread owns it.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Private messages of the caret and the focus.
enum : uint32_t {
  kMsgTakeFocus = 32772,    // the window takes the keyboard focus
  kMsgFieldCaret = 32777,   // wParam a display item: the caret of its height; 0: hidden (flag 0x400)
  kMsgCaretFlag = 32779,    // wParam with 0x400: window flags 0x400 changed
  kMsgCaretHeight = 32795,  // wParam a height in twids: a caret that high
  kMsgFocusField = 32819,   // wParam a field's display item (0: none) becomes the focus field
};

// Keeps the output position in view (window flags 0x80) and moves the caret to it, on the
// window thread (WM_APP). With flag 0 a focus field whose box the output position left
// loses the focus. Either thread may call it; moves not yet followed are followed once.
void ScrollToOutput(OWindow* w, int32_t flag);

// Window thread: the caret moves to the output position.
void CaretToOutput(OWindow* w);
// Window thread: with window flags 0x400 the caret hides (outside input fields).
void HideCaretOutsideFields(OWindow* w);

// WM_SETFOCUS, WM_KILLFOCUS, WM_APP and the private messages above; false for others.
bool CaretMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
