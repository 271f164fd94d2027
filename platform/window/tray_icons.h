// The notification area: the icons windows put there, kept as state per window and icon
// id. Our desktop draws no notification area; what a window set is there to be asked for,
// and a window's notifications from its icon are posted to it like any message.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/messages.h"

namespace platform {

enum : uint32_t { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2, NIM_SETVERSION = 4 };
enum : uint32_t { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4 };

struct NotifyIconData {
  uint32_t size = 0;
  HWND hwnd = 0;
  uint32_t id = 0;
  uint32_t flags = 0;  // which of the members below the call sets
  uint32_t callback_message = 0;
  uint32_t icon = 0;
  std::string tip;
  uint32_t version = 0;
};

// Adding an icon that is there, or changing, deleting or versioning one that is not, fails.
bool Shell_NotifyIcon(uint32_t operation, const NotifyIconData& data);
// The icons there now, in the order they were added.
std::vector<NotifyIconData> NotifyIcons();

}  // namespace platform
