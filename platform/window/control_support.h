// Inside the window layer: what every standard control shares. A control keeps its state
// with its window record; it paints into a bitmap of its own size, which is then copied
// into the picture of the nearest ancestor that has one; it asks its parent for colours
// and tells it what happened through WM_COMMAND.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"

namespace platform {

// The classes every process starts with.
std::vector<WindowClass> SystemClasses();

// The state a class keeps with each of its windows; null once the window is gone.
void SetClassState(HWND hwnd, std::shared_ptr<void> state);
std::shared_ptr<void> ClassState(HWND hwnd);

template <typename T>
std::shared_ptr<T> StateOf(HWND hwnd) {
  return std::static_pointer_cast<T>(ClassState(hwnd));
}

// The frame of every control's procedure: `make` makes the state from the creation data at
// WM_NCCREATE, it lives with the window until WM_NCDESTROY, and `handle` gets every message
// between with the state; without a state a message goes to DefWindowProc.
template <typename State, typename Make, typename Handle>
LRESULT ControlFrame(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam, Make make, Handle handle) {
  if (message == WM_NCCREATE) {
    SetClassState(hwnd, make(*reinterpret_cast<const CreateStruct*>(lParam)));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  std::shared_ptr<State> state = StateOf<State>(hwnd);
  if (!state) return DefWindowProc(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetClassState(hwnd, nullptr);
    return 0;
  }
  return handle(*state);
}

// A state made without the creation data.
template <typename State>
std::shared_ptr<State> NewState(const CreateStruct&) {
  return std::make_shared<State>();
}

// The font controls use until WM_SETFONT gives another.
std::shared_ptr<const Font> SystemControlFont();

// What every control keeps: its font and whether it has the focus.
struct ControlBase {
  std::shared_ptr<const Font> font = SystemControlFont();
  bool focused = false;
};

// WM_SETFONT, WM_GETFONT and the focus messages of a control; true when handled.
bool HandleCommonMessage(HWND hwnd, ControlBase& base, uint32_t message, WPARAM wParam, LPARAM lParam);

// Paints the control: `draw` gets a context on a bitmap of the client size. With a key
// colour, pixels left in that colour show the parent's picture through.
void PaintControl(HWND hwnd, const std::function<void(DeviceContext&, int32_t width, int32_t height)>& draw,
                  std::optional<Colour> see_through = std::nullopt);

// The parent's colours for the control (WM_CTLCOLOR*), starting from the given ones.
ControlColours AskColours(HWND hwnd, uint32_t message, ControlColours colours);
// WM_COMMAND to the parent with the control's id and the notification code.
void NotifyParent(HWND hwnd, uint32_t code);

int32_t ControlStyle(HWND hwnd);
// The height of one line of text in the font, in pixels.
int32_t LineHeight(const Font& font);
// The width of Windows-1252 text in the font, in pixels.
int32_t TextWidth(const Font& font, std::string_view text);
// A frame of one grey pixel around the client area, as controls with WS_BORDER show.
void DrawControlBorder(DeviceContext& dc, int32_t width, int32_t height);
// The text a control's message points to: lParam as a C text, empty for null.
std::string TextOf(LPARAM lParam);
// Copies text into a caller's buffer of `capacity` bytes with a closing NUL; the length.
LRESULT CopyText(const std::string& text, WPARAM capacity, LPARAM buffer);

// The class procedures.
LRESULT EditProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT RichEditProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
