// The caret and focus messages of the window procedure.
#include "zov/window/caret.h"

#include "platform/window/caret.h"
#include "platform/window/focus.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/focus_field.h"
#include "zov/window/scrolling.h"
#include "zov/window/twids.h"
#include "zov/window/window_requests.h"
#include "zov/window/windows.h"

namespace {

constexpr int32_t kCaretWidth = 2;  // pixels

bool HasFocus(const OWindow* w) { return platform::GetFocus() == w->hwnd; }

// A caret of the twid height at the output position, hidden.
void MakeCaret(OWindow* w, int32_t height) {
  platform::CreateCaret(w->hwnd, kCaretWidth, TwidsToPixelsY(w, height));
  CaretToOutput(w);
}

bool Contains(const TwidRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The window takes the focus: a caret of the focus field's height, or of a line, shows at
// the output position (with window flags 0x400 only in a field). A window that hands the
// focus to its parent shows none.
void FocusTaken(OWindow* w) {
  w->focused = 1;
  if (w->flags3 & kWf3FocusToParent) return;
  int32_t height;
  bool in_field;
  {
    DisplayLock list(w);
    auto* field = static_cast<FieldData*>(w->focus_field);
    in_field = field != nullptr;
    height = field ? field->box.Height() : w->line_height;
  }
  MakeCaret(w, height);
  if (in_field || !(w->flags & kWfCaretInFieldsOnly)) platform::ShowCaret(w->hwnd);
}

// The caret goes with the focus. A window that closes when it loses the focus closes,
// unless a modal dialog of its own is open or the focus went to a child window of its own.
void FocusLost(OWindow* w, platform::HWND taker) {
  w->focused = 0;
  platform::HideCaret(w->hwnd);
  platform::DestroyCaret();
  if (!(w->flags & kWfClosesOnFocusLoss) || (w->flags & kWfBusy)) return;
  OWindow* to = OWindowOfHandle(taker);
  if (!to || to->parent != w) platform::PostMessage(w->hwnd, platform::WM_CLOSE, 0, 0);
}

// WM_APP: the output position moved.
void OutputMoved(OWindow* w, int32_t flag) {
  w->output_moves &= ~(1u << flag);
  if (w->flags & kWfAutoScroll) KeepOutputInView(w);
  {
    DisplayLock list(w);
    auto* field = static_cast<FieldData*>(w->focus_field);
    if (flag == 0 && field && !Contains(field->box, w->current_x, w->current_y)) LoseFocusField(w);
  }
  CaretToOutput(w);
}

// A field item got the focus, or (item 0) the focus field went.
void FieldCaret(OWindow* w, DisplayItem* item) {
  if (!item) {
    HideCaretOutsideFields(w);
    return;
  }
  if (!HasFocus(w)) return;
  int32_t height;
  {
    DisplayLock list(w);
    height = item->rect.Height();
  }
  MakeCaret(w, height);
  ScrollToOutput(w, 1);
  platform::ShowCaret(w->hwnd);
}

void FocusFieldOfItem(OWindow* w, DisplayItem* item) {
  {
    DisplayLock list(w);
    auto* field = item ? std::get_if<FieldData>(&item->data) : nullptr;
    if (field) FocusField(w, field);
    else LoseFocusField(w);
  }
  FieldCaret(w, item);
}

// Window flags 0x400 changed: set, the caret goes; cleared, a line's caret shows.
void CaretFlagChanged(OWindow* w, uint32_t changed) {
  if (!(changed & kWfCaretInFieldsOnly)) return;
  if (w->flags & kWfCaretInFieldsOnly) {
    platform::DestroyCaret();
  } else if (HasFocus(w)) {
    MakeCaret(w, w->line_height);
    platform::ShowCaret(w->hwnd);
  }
}

// A new font's line height.
void CaretHeightChanged(OWindow* w, int32_t height) {
  if ((w->flags & kWfCaretInFieldsOnly) || !HasFocus(w)) return;
  MakeCaret(w, height);
  platform::ShowCaret(w->hwnd);
}

}  // namespace

void SendFieldCaret(OWindow* w, DisplayItem* item) {
  SendWindowRequest(w, kMsgFieldCaret, [w, item] {
    FieldCaret(w, item);
    return 0;
  });
}

void SendFocusField(OWindow* w, DisplayItem* item) {
  SendWindowRequest(w, kMsgFocusField, [w, item] {
    FocusFieldOfItem(w, item);
    return 0;
  });
}

void ScrollToOutput(OWindow* w, int32_t flag) {
  const uint32_t bit = 1u << (flag & 1);
  if (w->hwnd && !(w->output_moves.fetch_or(bit) & bit))
    platform::PostMessage(w->hwnd, platform::WM_APP, static_cast<uint32_t>(flag & 1), 0);
}

void CaretToOutput(OWindow* w) {
  platform::SetCaretPos(TwidsToClientX(w, w->current_x), TwidsToClientY(w, w->current_y));
}

void HideCaretOutsideFields(OWindow* w) {
  if (w->flags & kWfCaretInFieldsOnly) platform::HideCaret(w->hwnd);
}

bool CaretMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  switch (message) {
    case platform::WM_SETFOCUS:
      FocusTaken(w);
      return true;
    case platform::WM_KILLFOCUS:
      FocusLost(w, static_cast<platform::HWND>(wParam));
      return true;
    case platform::WM_APP:
      OutputMoved(w, static_cast<int32_t>(wParam & 1));
      return true;
    case kMsgTakeFocus:
      platform::SetFocus(w->hwnd);
      return true;
    case kMsgCaretFlag:
      CaretFlagChanged(w, static_cast<uint32_t>(wParam));
      return true;
    case kMsgCaretHeight:
      CaretHeightChanged(w, static_cast<int32_t>(static_cast<uint32_t>(wParam)));
      return true;
    default:
      return false;
  }
}
