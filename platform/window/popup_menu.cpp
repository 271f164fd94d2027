// Popup menus tracked as windows of their own: drawn, worked with the mouse and the keys
// (every key of the thread goes to the innermost open menu, a press outside the menus
// dismisses them), submenus opening beside their item; and the menu bar's menus opened
// from the bar, moving to the neighbouring ones with Left and Right.
#include "platform/window/popup_menu.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/lasterror.h"
#include "platform/window/answer_policy.h"
#include "platform/window/menu_drawing.h"
#include "platform/window/modal_loop.h"
#include "platform/window/mouse.h"
#include "platform/window/surface_backend.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// How a tracked menu was left.
enum class Leave {
  kChosen,     // a command was chosen
  kDismissed,  // every open menu closes
  kLevel,      // this submenu alone closes
  kPrevious,   // the bar's menu left of this one opens
  kNext,       // the bar's menu right of this one opens
  kSwitch,     // the bar's menu pressed on the bar opens
};

struct Tracking {
  HMENU handle = 0;
  OpenPopupMenu menu;
  std::vector<Rect> layout;
  int32_t hot = -1;
  bool nested = false;
  bool done = false;
  Leave leave = Leave::kDismissed;
  uint32_t chosen = 0;
};

struct Menus {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<Tracking>> open;
  std::map<HWND, int32_t> hot_bar_items;
};

Menus& TheMenus() {
  static Menus* menus = new Menus();
  return *menus;
}

// The menus this thread tracks, the innermost last, and the bar whose menus they are.
struct ThreadTracking {
  std::vector<std::shared_ptr<Tracking>> stack;
  HWND bar_window = 0;
  int32_t switch_to = -1;
};
thread_local ThreadTracking thread_tracking;

std::shared_ptr<Tracking> TrackingOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  auto found = TheMenus().open.find(hwnd);
  return found == TheMenus().open.end() ? nullptr : found->second;
}

void Finish(Tracking& tracking, Leave leave, uint32_t chosen = 0) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  if (tracking.done) return;
  tracking.done = true;
  tracking.leave = leave;
  tracking.chosen = chosen;
}

bool Selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// An item of the menu or of a submenu it opens, not greyed.
bool Choosable(const Tracking& tracking, uint32_t id) {
  std::optional<MenuItem> item = FindMenuCommand(tracking.handle, id);
  return item && Selectable(*item);
}

void SetHot(HWND hwnd, Tracking& tracking, int32_t hot) {
  if (hot == tracking.hot) return;
  tracking.hot = hot;
  InvalidateRect(hwnd, nullptr, false);
}

// The next item down (step 1) or up (-1) that is no separator, round the ends.
int32_t NextHot(const Tracking& tracking, int32_t step) {
  int32_t count = static_cast<int32_t>(tracking.menu.items.size());
  int32_t at = tracking.hot;
  for (int32_t tried = 0; tried < count; ++tried) {
    at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
    if (!(tracking.menu.items[at].flags & MF_SEPARATOR)) return at;
  }
  return tracking.hot;
}

// The item whose access key (the character after "&") is the one typed, in either case;
// -1 for none.
int32_t ItemWithAccessKey(const std::vector<MenuItem>& items, char typed) {
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& text = items[i].text;
    size_t amp = text.find('&');
    if (amp != std::string::npos && amp + 1 < text.size() &&
        std::tolower(static_cast<unsigned char>(text[amp + 1])) == std::tolower(static_cast<unsigned char>(typed)))
      return static_cast<int32_t>(i);
  }
  return -1;
}

Leave TrackMenu(HMENU menu, int32_t x, int32_t y, bool nested, bool first_hot, uint32_t* chosen);

// The item is chosen: a command ends the tracking, a popup item opens its submenu beside it.
void Activate(HWND hwnd, Tracking& tracking, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(tracking.menu.items.size())) return;
  const MenuItem& item = tracking.menu.items[index];
  if (!Selectable(item)) return;
  if (!(item.flags & MF_POPUP)) {
    Finish(tracking, Leave::kChosen, item.id);
    return;
  }
  Rect place;
  GetWindowRect(hwnd, &place);
  uint32_t chosen = 0;
  Leave leave = TrackMenu(item.submenu, place.left + tracking.layout[index].right, place.top + tracking.layout[index].top,
                          true, true, &chosen);
  if (leave != Leave::kLevel) Finish(tracking, leave, chosen);
}

void Paint(HWND hwnd, const Tracking& tracking) {
  PaintInfo paint = BeginPaint(hwnd);
  {
    WindowDC dc(hwnd, paint.area);
    if (dc.valid()) PaintPopupMenu(dc.dc(), tracking.menu.items, tracking.layout, tracking.hot);
  }
  EndPaint(hwnd);
}

// Left and Right move between the bar's menus, when the menus are the bar's.
void KeyDown(HWND hwnd, Tracking& tracking, uint32_t key) {
  bool opens = tracking.hot >= 0 && (tracking.menu.items[tracking.hot].flags & MF_POPUP);
  bool from_bar = thread_tracking.bar_window != 0;
  switch (key) {
    case VK_UP: SetHot(hwnd, tracking, NextHot(tracking, -1)); break;
    case VK_DOWN: SetHot(hwnd, tracking, NextHot(tracking, 1)); break;
    case VK_RETURN:
    case VK_SPACE: Activate(hwnd, tracking, tracking.hot); break;
    case VK_ESCAPE: Finish(tracking, tracking.nested ? Leave::kLevel : Leave::kDismissed); break;
    case VK_LEFT:
      if (tracking.nested) Finish(tracking, Leave::kLevel);
      else if (from_bar) Finish(tracking, Leave::kPrevious);
      break;
    case VK_RIGHT:
      if (opens) Activate(hwnd, tracking, tracking.hot);
      else if (from_bar) Finish(tracking, Leave::kNext);
      break;
    default: break;
  }
}

LRESULT MenuProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CreateStruct*>(lParam);
    auto tracking = *static_cast<std::shared_ptr<Tracking>*>(created->createParams);
    tracking->menu.hwnd = hwnd;
    std::lock_guard<std::mutex> lock(TheMenus().mutex);
    TheMenus().open[hwnd] = tracking;
    return 1;
  }
  auto tracking = TrackingOf(hwnd);
  if (!tracking) return DefWindowProc(hwnd, message, wParam, lParam);
  Point at{XOfLParam(lParam), YOfLParam(lParam)};
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, *tracking);
      return 0;
    case WM_MOUSEMOVE:
      SetHot(hwnd, *tracking, MenuItemAt(tracking->layout, at));
      return 0;
    case WM_LBUTTONUP:
      Activate(hwnd, *tracking, MenuItemAt(tracking->layout, at));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      KeyDown(hwnd, *tracking, static_cast<uint32_t>(wParam));
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      Activate(hwnd, *tracking, ItemWithAccessKey(tracking->menu.items, static_cast<char>(wParam)));
      return 0;
    case WM_COMMAND:
      if (Choosable(*tracking, LoWord(wParam))) Finish(*tracking, Leave::kChosen, LoWord(wParam));
      return 0;
    case WM_CLOSE:
      Finish(*tracking, Leave::kDismissed);
      return 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(TheMenus().mutex);
      TheMenus().open.erase(hwnd);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool IsKeyMessage(uint32_t message) { return message >= WM_KEYDOWN && message <= WM_KEYLAST; }

bool IsButtonPress(uint32_t message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// The thread's messages until the menu is left: keys go to the menu, a press on a window
// that is no menu dismisses every menu, and so does WM_QUIT (posted again).
void RunMenuLoop(const std::shared_ptr<Tracking>& tracking) {
  auto done = [&tracking] {
    std::lock_guard<std::mutex> lock(TheMenus().mutex);
    return tracking->done;
  };
  auto to_menu = [&tracking](Message& message) {
    if (IsKeyMessage(message.message)) {
      message.hwnd = tracking->menu.hwnd;
    } else if (IsButtonPress(message.message) && GetClassName(message.hwnd) != kPopupMenuClass) {
      Finish(*tracking, Leave::kDismissed);
      return false;
    }
    return true;
  };
  if (!RunModalLoop(0, 0, done, to_menu)) Finish(*tracking, Leave::kDismissed);
}

std::string ItemLines(const std::vector<MenuItem>& items) {
  std::string lines;
  for (const MenuItem& item : items) {
    if (item.flags & MF_SEPARATOR) continue;
    if (!lines.empty()) lines += '\n';
    lines += item.text;
  }
  return lines;
}

// Shows the menu with its top left at (x, y) until it is left.
Leave TrackMenu(HMENU menu, int32_t x, int32_t y, bool nested, bool first_hot, uint32_t* chosen) {
  static std::once_flag registered;
  std::call_once(registered, [] { RegisterClass(WindowClass{kPopupMenuClass, MenuProc, CS_DROPSHADOW}); });
  auto tracking = std::make_shared<Tracking>();
  tracking->handle = menu;
  tracking->menu.items = GetMenuItems(menu);
  tracking->nested = nested;
  if (first_hot) tracking->hot = NextHot(*tracking, 1);
  std::string lines = ItemLines(tracking->menu.items);
  if (!AnswerWhenUnseen(kPopupMenuCaption, lines).show) {
    std::fprintf(stderr, "[popup menu] %s\n[dismissed]\n", lines.c_str());
    std::fflush(stderr);
    return Leave::kDismissed;
  }
  tracking->layout = PopupMenuLayout(tracking->menu.items);
  Size size = PopupMenuSize(tracking->layout);
  auto param = tracking;
  HWND hwnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupMenuClass, "", WS_POPUP | WS_VISIBLE, x, y, size.cx,
                             size.cy, 0, 0, &param);
  if (!hwnd) return Leave::kDismissed;
  thread_tracking.stack.push_back(tracking);
  RunMenuLoop(tracking);
  thread_tracking.stack.pop_back();
  DestroyWindow(hwnd);
  *chosen = tracking->chosen;
  return tracking->leave;
}

void ShowHotBarItem(HWND hwnd, int32_t index) {
  {
    std::lock_guard<std::mutex> lock(TheMenus().mutex);
    if (index < 0) TheMenus().hot_bar_items.erase(hwnd);
    else TheMenus().hot_bar_items[hwnd] = index;
  }
  DrawMenuBar(hwnd);
}

}  // namespace

int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner) {
  if (!IsMenu(menu)) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  uint32_t chosen = 0;
  if (TrackMenu(menu, x, y, false, false, &chosen) != Leave::kChosen) chosen = 0;
  if (flags & TPM_RETURNCMD) return static_cast<int32_t>(chosen);
  if (chosen != 0) PostMessage(owner, WM_COMMAND, chosen, 0);
  return chosen != 0;
}

void TrackMenuBar(HWND hwnd, int32_t index, bool by_key) {
  ThreadTracking& thread = thread_tracking;
  if (thread.bar_window != 0) return;
  HMENU bar = GetMenu(hwnd);
  thread.bar_window = hwnd;
  uint32_t chosen = 0;
  for (;;) {
    std::vector<MenuItem> items = GetMenuItems(bar);
    int32_t count = static_cast<int32_t>(items.size());
    if (index < 0 || index >= count || !Selectable(items[index])) break;
    if (!(items[index].flags & MF_POPUP)) {
      chosen = items[index].id;
      break;
    }
    ShowHotBarItem(hwnd, index);
    Point at{MenuBarLayout(items)[index].left, 0};  // the client area's top is the bar's bottom
    ClientToScreen(hwnd, &at);
    thread.switch_to = -1;
    Leave leave = TrackMenu(items[index].submenu, at.x, at.y, false, by_key, &chosen);
    if (leave == Leave::kPrevious) index = (index + count - 1) % count;
    else if (leave == Leave::kNext) index = (index + 1) % count;
    else if (leave == Leave::kSwitch && thread.switch_to != index) index = thread.switch_to;
    else break;
  }
  ShowHotBarItem(hwnd, -1);
  thread.bar_window = 0;
  if (chosen != 0) PostMessage(hwnd, WM_COMMAND, chosen, 0);
}

void MenuBarPressed(HWND hwnd, int32_t x) {
  std::vector<MenuItem> items = GetMenuItems(GetMenu(hwnd));
  int32_t index = MenuItemAt(MenuBarLayout(items), {x, 0});
  ThreadTracking& thread = thread_tracking;
  if (thread.bar_window == 0) {
    TrackMenuBar(hwnd, index, false);
    return;
  }
  if (thread.bar_window != hwnd || thread.stack.empty()) return;
  thread.switch_to = index;
  Finish(*thread.stack.front(), Leave::kSwitch);
  for (const auto& open : thread.stack) Finish(*open, Leave::kDismissed);
}

bool MenuBarAccessKey(HWND hwnd, char typed) {
  int32_t index = ItemWithAccessKey(GetMenuItems(GetMenu(hwnd)), typed);
  if (index < 0) return false;
  TrackMenuBar(hwnd, index, true);
  return true;
}

int32_t HotMenuBarItem(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  auto found = TheMenus().hot_bar_items.find(hwnd);
  return found == TheMenus().hot_bar_items.end() ? -1 : found->second;
}

std::vector<OpenPopupMenu> OpenPopupMenus() {
  std::vector<OpenPopupMenu> menus;
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  for (auto& [hwnd, tracking] : TheMenus().open) {
    if (!tracking->done) menus.push_back(tracking->menu);
  }
  return menus;
}

}  // namespace platform
