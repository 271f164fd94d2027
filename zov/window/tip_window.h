// The tip window: a borderless top-most popup beside the hovered item that shows a tooltip's
// bold title, picture and text in the system's tooltip colours. It never takes the mouse:
// presses and moves over it go to the window beneath. Each interpreter window has its own,
// made on first use on the window's thread and destroyed with the window.
#pragma once
#include <cstdint>

#include "platform/base/geometry.h"
#include "platform/gdi/dc.h"
#include "platform/window/messages.h"
#include "zov/window/owindow.h"
#include "zov/window/tooltip_table.h"

constexpr char kTipClassName[] = "NrvTipClass";

// The messages the tip window takes (sent on its own thread, so lParam may point).
enum : uint32_t {
  kTipShow = 1025,      // wParam 1 shows (only while enabled and with content), 0 hides
  kTipEnable = 1026,    // wParam 1 enables, 0 disables (hiding a shown tip first)
  kTipContent = 1027,   // lParam: const TipContent*, copied; lays the window out again
  kTipPosition = 1029,  // lParam: the screen point (MakeLParam) the window is placed at
  kTipOwner = 1030,     // lParam: the OWindow* it belongs to
};

// A window style bit of the tip: paint through a bitmap of the client size.
constexpr uint32_t kTipDoubleBuffered = 0x1;

// Where a tip's parts go, in client pixels, for a font whose average character width is
// `average` and line height `line`, with the title measured as `title` (0 x 0 for none) and
// the body text laid out as `body` (its width and height within 250 pixels; 0 x 0 for none).
struct TipLayout {
  platform::Point title;          // the title's top-left corner
  platform::Rect picture;         // empty for none
  platform::Point text;           // the body text's top-left corner
  platform::Size size;            // of the window
};
TipLayout LayOutTip(int32_t average, int32_t line, platform::Size title, platform::Size picture,
                    platform::Size body);
// The width and height a picture is shown at: at most 150 wide, its proportions kept.
platform::Size ShownPictureSize(int32_t width, int32_t height);

// On the window's thread: shows the content at the screen point in the window's tip; empty
// content hides it.
void ShowTip(OWindow* w, const TipContent& content, platform::Point screen);
// Hides the window's tip when it has one; any thread.
void HideTip(OWindow* w);
// Whether the window's tip is shown.
bool TipShown(const OWindow* w);
// On the window's thread as the window goes.
void DestroyTip(OWindow* w);
