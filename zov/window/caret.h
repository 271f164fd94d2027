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
  kMsgFieldCaret = 32777,   // through the request channel: a field item's caret
  kMsgCaretFlag = 32779,    // wParam with 0x400: window flags 0x400 changed
  kMsgCaretHeight = 32795,  // wParam a height in twids: a caret that high
  kMsgFocusField = 32819,   // through the request channel: a field item takes the focus
};

// Has the window thread give the caret the height of the field item and show it there;
// a null item: the caret hides outside fields (window flags 0x400). Waits until done.
void SendFieldCaret(OWindow* w, DisplayItem* item);
// Has the window thread make the field of the item (null: none) the focus field.
void SendFocusField(OWindow* w, DisplayItem* item);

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
