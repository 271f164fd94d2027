// Popup menus: their items, and tracking one as a modal window.
#include "platform/window/popup_menu.h"

#include "platform/base/lasterror.h"
#include "platform/window/message_box.h"
#include "platform/window/modal_loop.h"
#include "platform/window/window.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

namespace {

struct Tracking {
  HMENU handle = 0;
  OpenPopupMenu menu;
  bool done = false;
  uint32_t chosen = 0;
};

struct Menus {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<Tracking>> open;
};

Menus& TheMenus() {
  static Menus* menus = new Menus();
  return *menus;
}

std::shared_ptr<Tracking> TrackingOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  auto found = TheMenus().open.find(hwnd);
  return found == TheMenus().open.end() ? nullptr : found->second;
}

void Finish(Tracking& tracking, uint32_t chosen) {
  std::lock_guard<std::mutex> lock(TheMenus().mutex);
  if (tracking.done) return;
  tracking.done = true;
  tracking.chosen = chosen;
}

// An item of the menu or of a submenu it opens, not greyed.
bool Choosable(const Tracking& tracking, uint32_t id) {
  std::optional<MenuItem> item = FindMenuCommand(tracking.handle, id);
  return item && !(item->flags & (MF_GRAYED | MF_DISABLED));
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
  switch (message) {
    case WM_COMMAND:
      if (Choosable(*tracking, static_cast<uint32_t>(LoWord(wParam)))) Finish(*tracking, static_cast<uint32_t>(LoWord(wParam)));
      return 0;
    case WM_CLOSE:
      Finish(*tracking, 0);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) Finish(*tracking, 0);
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

std::string ItemLines(const std::vector<MenuItem>& items) {
  std::string lines;
  for (const MenuItem& item : items) {
    if (item.flags & MF_SEPARATOR) continue;
    if (!lines.empty()) lines += '\n';
    lines += item.text;
  }
  return lines;
}

uint32_t ChooseInWindow(const std::shared_ptr<Tracking>& tracking, int32_t x, int32_t y) {
  static std::once_flag registered;
  std::call_once(registered, [] { RegisterClass(WindowClass{kPopupMenuClass, MenuProc, 0}); });
  auto param = tracking;
  HWND hwnd = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupMenuClass, "", WS_POPUP | WS_VISIBLE, x, y, 160,
                             20 * static_cast<int32_t>(tracking->menu.items.size()), 0, 0, &param);
  if (!hwnd) return 0;
  if (!RunModalLoop(0, 0, [&tracking] {
        std::lock_guard<std::mutex> lock(TheMenus().mutex);
        return tracking->done;
      })) {
    Finish(*tracking, 0);
  }
  DestroyWindow(hwnd);
  return tracking->chosen;
}

}  // namespace

int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner) {
  if (!IsMenu(menu)) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  auto tracking = std::make_shared<Tracking>();
  tracking->handle = menu;
  tracking->menu.items = GetMenuItems(menu);
  uint32_t chosen = 0;
  std::string lines = ItemLines(tracking->menu.items);
  if (AnswerWhenUnseen(kPopupMenuCaption, lines, false).show) {
    chosen = ChooseInWindow(tracking, x, y);
  } else {
    std::fprintf(stderr, "[popup menu] %s\n[dismissed]\n", lines.c_str());
    std::fflush(stderr);
  }
  if (flags & TPM_RETURNCMD) return static_cast<int32_t>(chosen);
  if (chosen != 0) PostMessage(owner, WM_COMMAND, chosen, 0);
  return chosen != 0;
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
