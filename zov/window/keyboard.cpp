// The key messages of the window procedure.
#include "zov/window/keyboard.h"

#include <atomic>

#include "platform/window/scroll_bars.h"
#include "platform/window/window.h"
#include "zov/window/display_list.h"
#include "zov/window/field_editing.h"
#include "zov/window/focus_field.h"
#include "zov/window/input_queues.h"
#include "zov/window/mouse.h"
#include "zov/window/scrolling.h"
#include "zov/window/text_selection.h"
#include "zov/window/window_commands.h"

namespace {

// Turns key messages into bytes for the script, edits and focus moves in fields, or moves of the
// selection and the view. KeyMessage hands key-downs to KeyDown and characters to CharacterTyped,
// and the window's flags decide which use comes first. The display list is held only in short
// blocks and let go before anything is queued, because QueueKey blocks while the queue is full.
// Shift is remembered from its key-down to its key-up, so that a Tab character can be told from a
// back-tab.
constexpr uint32_t kFindCommand = 101;
constexpr uint8_t kEscape = 27;

// Atomic because windows run on their own threads and share this one flag.
std::atomic<int32_t> shift_flag{0};

// What special keys queue when they go to the script.
struct KeySequence {
  uint32_t virtualKey;
  const char* bytes;
};

// A key without a row queues nothing, which letters rely on: KeyDown's default case sends them
// here too, and their characters come separately as WM_CHAR.
constexpr KeySequence kSequences[] = {
    {platform::VK_UP, "\33[A"},    {platform::VK_DOWN, "\33[B"},  {platform::VK_RIGHT, "\33[C"},
    {platform::VK_LEFT, "\33[D"},  {platform::VK_PRIOR, "\33[E"}, {platform::VK_NEXT, "\33[F"},
    {platform::VK_END, "\33[G"},   {platform::VK_HOME, "\33[H"},  {platform::VK_F1, "\33OP"},
    {platform::VK_F2, "\33OQ"},    {platform::VK_F3, "\33OR"},    {platform::VK_F4, "\33OS"},
    {platform::VK_F5, "\33OM"},    {platform::VK_F12, "\33OZ"},
};

// The single codes of the arrows with window flags 3 0x100.
uint8_t ArrowCode(uint32_t virtualKey) {
  switch (virtualKey) {
    case platform::VK_UP: return 28;
    case platform::VK_DOWN: return 29;
    case platform::VK_RIGHT: return 30;
    default: return 31;
  }
}

void QueueSequence(OWindow* w, uint32_t virtualKey) {
  // Each byte is a QueueKey of its own: F1 becomes 27, 79, 80. The call may block, so no caller
  // holds the display list.
  for (const KeySequence& s : kSequences) {
    if (s.virtualKey != virtualKey) continue;
    for (const char* b = s.bytes; *b; ++b) QueueKey(w, static_cast<uint8_t>(*b));
  }
}

bool KeysToScript(const OWindow* w) { return (w->flags & kWfKeysToScript) != 0; }
bool HasVerticalBar(const OWindow* w) { return (w->flags & kWfVerticalScrollBar) != 0; }

void Scroll(OWindow* w, uint32_t code) { ScrollByCode(w, platform::WM_VSCROLL, code, 0); }

// Up and Down: the focus moves along the column of fields, else the selection moves, else
// the view scrolls a line.
void UpOrDown(OWindow* w, uint32_t virtualKey) {
  const bool up = virtualKey == platform::VK_UP;
  bool selected;
  {
    DisplayLock list(w);
    // A focus field takes the arrow even when navigation keys go to the script. The move runs
    // under the lock, as MoveFocusInColumn requires.
    if (w->focus_field) {
      MoveFocusInColumn(w, up);
      return;
    }
    selected = w->selected_text_item != nullptr;
  }
  if (KeysToScript(w)) QueueSequence(w, virtualKey);
  else if (selected) up ? SelectUp(w) : SelectDown(w);
  else if (HasVerticalBar(w)) Scroll(w, up ? platform::SB_LINEUP : platform::SB_LINEDOWN);
  else QueueSequence(w, virtualKey);
}

void LeftOrRight(OWindow* w, uint32_t virtualKey) {
  bool selected;
  {
    DisplayLock list(w);
    selected = w->selected_text_item != nullptr;
  }
  if (KeysToScript(w) || !selected) QueueSequence(w, virtualKey);
  else if (virtualKey == platform::VK_LEFT) SelectLeft(w);
  else SelectRight(w);
}

// F7: a right press on the selected text's left edge, half way down; without a selection a
// Down key.
void F7(OWindow* w) {
  bool selected;
  TwidRect r;
  {
    DisplayLock list(w);
    selected = w->selected_text_item != nullptr;
    if (selected) r = w->selected_text_item->rect;
  }
  // The left edge counts as inside the item. With top 200 and bottom 440 the press lands at 200 +
  // 240 / 2 = 320.
  if (selected) RightClick(w, r.left, r.top + (r.bottom - r.top) / 2);
  else platform::PostMessage(w->hwnd, platform::WM_KEYDOWN, platform::VK_DOWN, 1);
}

void KeyDown(OWindow* w, uint32_t virtualKey) {
  switch (virtualKey) {
    case platform::VK_UP:
    case platform::VK_DOWN:
    case platform::VK_LEFT:
    case platform::VK_RIGHT:
      // With this flag the arrows bypass the focus field and the selection altogether.
      if (w->flags3 & kWf3ArrowCodes) QueueKey(w, ArrowCode(virtualKey));
      else if (virtualKey == platform::VK_UP || virtualKey == platform::VK_DOWN) UpOrDown(w, virtualKey);
      else LeftOrRight(w, virtualKey);
      break;
    case platform::VK_PRIOR:
    case platform::VK_NEXT:
      if (KeysToScript(w) || !HasVerticalBar(w)) QueueSequence(w, virtualKey);
      else Scroll(w, virtualKey == platform::VK_PRIOR ? platform::SB_PAGEUP : platform::SB_PAGEDOWN);
      break;
    case platform::VK_END:
    case platform::VK_HOME:
      if (w->flags3 & kWf3EndHomeAsKeys) QueueSequence(w, virtualKey);
      else if (virtualKey == platform::VK_END) ScrollToLastPage(w);
      else ScrollOriginTo(w, 0, 0);
      break;
    case platform::VK_DELETE:
      // Only when ClearFocusField answers false does the script get the key, as character 127.
      if (!ClearFocusField(w)) QueueKey(w, 127);
      break;
    case platform::VK_F3:
      if (HasVerticalBar(w) && !(w->flags2 & kWf2F3IsAKey)) platform::PostMessage(w->hwnd, platform::WM_COMMAND, kFindCommand, 0);
      else QueueSequence(w, virtualKey);
      break;
    case platform::VK_F7:
      F7(w);
      break;
    case platform::VK_SHIFT:
      shift_flag = 1;
      break;
    default:
      QueueSequence(w, virtualKey);
      break;
  }
}

// A carriage return while a text item with an id is selected is a click on it.
bool ReturnOnSelection(OWindow* w) {
  int32_t id = 0;
  {
    DisplayLock list(w);
    if (w->selected_text_item) id = w->selected_text_item->mouse_id;
  }
  // Id 0 means no selection or a text without an id; the carriage return is then queued like
  // another character.
  if (id == 0) return false;
  platform::PostMessage(w->hwnd, platform::WM_COMMAND, kCommandQueueParameter, static_cast<uint32_t>(id));
  return true;
}

void CharacterTyped(OWindow* w, uint8_t character) {
  // Forwarded before Shift or Escape is looked at, so the parent's own procedure does that, with
  // its own fields.
  if ((w->flags2 & kWf2EventsToParent) && w->parent) {
    platform::PostMessage(w->parent->hwnd, platform::WM_CHAR, character, 0);
    return;
  }
  if (character == '\t' && shift_flag) character = kBackTab;
  // The close is only posted, so the Escape still goes on to the keyboard queue below, passing by
  // the focus field.
  if (character == kEscape && (w->flags & kWfChild)) platform::PostMessage(w->hwnd, platform::WM_CLOSE, 0, 0);
  // A field has first claim on a carriage return, then the selection, then the script.
  if (character != kEscape && TypeIntoFocusField(w, character)) return;
  if (character == '\r' && ReturnOnSelection(w)) return;
  QueueKey(w, character);
}

}  // namespace

bool KeyMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM) {
  const auto virtualKey = static_cast<uint32_t>(wParam);
  switch (message) {
    case platform::WM_KEYDOWN:
      KeyDown(w, virtualKey);
      return true;
    case platform::WM_KEYUP:
      if (virtualKey == platform::VK_SHIFT) shift_flag = 0;
      return true;
    case platform::WM_CHAR:
      CharacterTyped(w, static_cast<uint8_t>(wParam));
      return true;
    case platform::WM_SYSKEYDOWN:
      // F10 arrives as a system key. The others answer false, so default processing still handles
      // the Alt combinations.
      if (virtualKey != platform::VK_F10) return false;
      platform::PostMessage(w->hwnd, platform::WM_CLOSE, 0, 0);
      return true;
    default:
      return false;
  }
}

int32_t ShiftFlag() { return shift_flag; }
