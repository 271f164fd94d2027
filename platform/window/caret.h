// The caret: the mark where typed text goes. Each thread has at most one, owned by one of
// its windows, as on Windows: CreateCaret makes it hidden once, HideCaret hides it once
// more and ShowCaret undoes one hiding, so it shows when every hiding was undone. The
// owner's backend draws it over the window's picture; it is never part of the picture.
#pragma once
#include <optional>

#include "platform/window/messages.h"

namespace platform {

// A caret of width x height pixels for the window, replacing the thread's caret; hidden,
// at the client's top left.
bool CreateCaret(HWND hwnd, int32_t width, int32_t height);
bool DestroyCaret();
// hwnd 0: the calling thread's caret, whichever window owns it. False when the window does
// not own the thread's caret.
bool ShowCaret(HWND hwnd);
bool HideCaret(HWND hwnd);
// Client pixels of the caret owner.
bool SetCaretPos(int32_t x, int32_t y);
bool GetCaretPos(Point* point);

// The caret a window of this process owns, as its backend shows it: its rectangle in
// client pixels and whether it shows; nullopt when the window owns no caret.
struct CaretView {
  Rect rect;
  bool shown = false;
};
std::optional<CaretView> WindowCaret(HWND hwnd);

}  // namespace platform
