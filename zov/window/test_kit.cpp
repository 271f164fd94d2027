// The interpreter window's commands of the control socket.
#include "zov/window/test_kit.h"

#include <mutex>
#include <sstream>
#include <string>

#include "platform/window/control_server.h"
#include "zov/window/display_list.h"
#include "zov/window/windows.h"

namespace {

OWindow* WindowOfHandle(platform::HWND hwnd) {
  for (OWindow* w = FirstOWindow(); w; w = w->next) {
    if (w->hwnd == hwnd) return w;
  }
  return nullptr;
}

std::string DisplayListReply(platform::HWND hwnd, const std::string&) {
  OWindow* w = WindowOfHandle(hwnd);
  if (!w) return "error no such window\n";
  return DumpDisplayList(w) + "ok\n";
}

std::string SavePngReply(platform::HWND hwnd, const std::string& path) {
  OWindow* w = WindowOfHandle(hwnd);
  if (!w || !w->surface) return "error no such window\n";
  if (path.empty()) return "error no file name\n";
  return w->surface->SavePng(path) ? "ok\n" : "error cannot write " + path + "\n";
}

}  // namespace

void AddWindowControlCommands() {
  static std::once_flag added;
  std::call_once(added, [] {
    platform::AddControlCommand("displaylist", DisplayListReply);
    platform::AddControlCommand("png", SavePngReply);
  });
}
