// The notification area's icons, one list for the process.
#include "platform/window/tray_icons.h"

#include <algorithm>
#include <mutex>

#include "platform/base/lasterror.h"

namespace platform {

namespace {

// Keeps a process-wide list of icon records, matched by window handle plus icon id, and changes it
// through one call that takes an operation code. The list and its mutex sit in one object, and
// both public functions hold that mutex for their whole run, so a caller of NotifyIcons gets a
// copy that no change is halfway through.
struct TrayIcons {
  std::mutex mutex;
  std::vector<NotifyIconData> icons;
};

TrayIcons& TheIcons() {
  static TrayIcons* icons = new TrayIcons();
  return *icons;
}

// Sets the members the data's flags name.
void Update(NotifyIconData& icon, const NotifyIconData& data) {
  if (data.flags & NIF_MESSAGE) icon.callback_message = data.callback_message;
  if (data.flags & NIF_ICON) icon.icon = data.icon;
  if (data.flags & NIF_TIP) icon.tip = data.tip;
}

}  // namespace

bool Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data) {
  std::lock_guard<std::mutex> lock(TheIcons().mutex);
  std::vector<NotifyIconData>& icons = TheIcons().icons;
  auto found = std::find_if(icons.begin(), icons.end(),
                            [&data](const NotifyIconData& icon) { return icon.hwnd == data.hwnd && icon.id == data.id; });
  bool there = found != icons.end();
  if (operation == NIM_ADD && !there) {
    NotifyIconData added;
    added.size = data.size;
    added.hwnd = data.hwnd;
    added.id = data.id;
    // Only flagged members are copied: an icon added with just NIF_TIP keeps callback_message and
    // icon at 0. The version is not taken over here, as NIM_SETVERSION sets it.
    Update(added, data);
    icons.push_back(added);
    return true;
  }
  if (there && operation == NIM_MODIFY) {
    Update(*found, data);
    return true;
  }
  if (there && operation == NIM_DELETE) {
    icons.erase(found);
    return true;
  }
  if (there && operation == NIM_SETVERSION) {
    found->version = data.version;
    return true;
  }
  SetLastError(kErrorInvalidHandle);
  return false;
}

std::vector<NotifyIconData> NotifyIcons() {
  std::lock_guard<std::mutex> lock(TheIcons().mutex);
  return TheIcons().icons;
}

}  // namespace platform
