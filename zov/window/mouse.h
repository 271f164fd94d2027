// The mouse in an interpreter window: presses, releases and double clicks become mouse
// records or command-queue reports, moves highlight items and drag rubber bands, and the
// wheel, the scroll bars and touch gestures scroll the view.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// The codes of mouse records.
enum : int32_t {
  kMouseLeftRelease = 0,
  kMouseRightRelease = 1,
  kMouseLeftPress = 2,
  kMouseRightPress = 3,
  kMouseLeftDoubleClick = 4,
};

// The head of a rubber-band report on the command queue.
constexpr int32_t kRubberBandReport = -4;

// The right-click menu's items.
enum : uint32_t { kMenuCopy = 1, kMenuOpen = 2 };

// What the one pointer of the process drags: a rubber band, or an item being moved.
struct MouseDrag {
  std::atomic<bool> rubber_band{false};
  std::atomic<bool> move{false};
};
MouseDrag& TheMouseDrag();

// The mouse, wheel, scroll-bar and gesture messages of the window procedure; false for
// other messages and for those left to default processing.
bool MouseMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);

// 1 while a vertical edge is dragged, 2 a horizontal one, 3 while an item is moved, else 0.
int32_t MouseModifier(const OWindow* w);

// A press at a twid point; true when it focused a field or selected a text item.
bool MousePress(OWindow* w, int32_t x, int32_t y, bool right);
// A right press: the window's right-click callback follows when the press hit something.
void RightClick(OWindow* w, int32_t x, int32_t y);
// What a right click works on: the selected text from its start to the end of its item's
// text; false when no text is selected.
bool SelectedText(OWindow* w, std::string* text);
void LeftRelease(OWindow* w, int32_t x, int32_t y);
void RightRelease(OWindow* w, int32_t x, int32_t y);

// The window goes away: the process's mouse state forgets it.
void ForgetMouseWindow(OWindow* w);
