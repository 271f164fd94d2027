// The control socket: one thread accepting, one thread a connection, so a request that
// waits (send, idle) never holds up the process's event loop.
#include "platform/window/control_server.h"

#include "platform/desktop/locked_file.h"
#include "platform/desktop/process_presence.h"
#include "platform/threads/thread.h"
#include "platform/window/message_box.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <cstring>
#include <sstream>

namespace platform {

namespace {

constexpr WPARAM kMouseLeftButton = 0x0001;  // MK_LBUTTON

uint64_t Number(const std::string& word) { return std::strtoull(word.c_str(), nullptr, 0); }

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    if (c == 'n') {
      out += '\n';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 't') {
      out += '\t';
    } else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string WindowsReply() {
  std::string out;
  for (HWND hwnd : ProcessWindows()) {
    out += std::to_string(hwnd) + "\t" + std::to_string(GetParent(hwnd)) + "\t" + GetClassName(hwnd) + "\t" +
           GetWindowText(hwnd) + "\t" + (IsWindowVisible(hwnd) ? "1" : "0") + "\n";
  }
  return out + "ok\n";
}

std::string BoxesReply() {
  std::string out;
  for (const OpenMessageBox& box : OpenMessageBoxes()) {
    std::string buttons;
    for (int32_t b : box.buttons) {
      if (!buttons.empty()) buttons += ',';
      buttons += ButtonName(b);
    }
    out += std::to_string(box.hwnd) + "\t" + box.caption + "\t" + box.text + "\t" + buttons + "\n";
  }
  return out + "ok\n";
}

std::string WaitIdle(uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Idle twice in a row a moment apart: a message in flight between threads is not missed.
  int quietLooks = 0;
  while (quietLooks < 2) {
    quietLooks = AllUiThreadsIdle() ? quietLooks + 1 : 0;
    if (std::chrono::steady_clock::now() > deadline) return "error timeout\n";
    Sleep(5);
  }
  return "ok\n";
}

std::mutex& AddedCommandsLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, ControlCommand>& AddedCommands() {
  static std::map<std::string, ControlCommand> commands;
  return commands;
}

ControlCommand AddedCommand(const std::string& name) {
  std::lock_guard<std::mutex> guard(AddedCommandsLock());
  auto found = AddedCommands().find(name);
  return found == AddedCommands().end() ? nullptr : found->second;
}

// `after`, when set, runs once the reply is sent: answering a box may end the process.
std::string Handle(const std::string& line, std::function<void()>* after) {
  std::istringstream words(line);
  std::string command, a, b, c, d;
  words >> command >> a;
  auto fail = [](const char* why) { return std::string("error ") + why + "\n"; };
  if (command == "windows") return WindowsReply();
  if (command == "boxes") return BoxesReply();
  if (command == "idle") return WaitIdle(a.empty() ? 10000 : static_cast<uint32_t>(Number(a)));
  HWND hwnd = static_cast<HWND>(Number(a));
  if (command == "post" || command == "send") {
    words >> b >> c >> d;
    uint32_t message = static_cast<uint32_t>(Number(b));
    WPARAM wParam = Number(c);
    LPARAM lParam = static_cast<LPARAM>(std::strtoll(d.c_str(), nullptr, 0));
    if (command == "post") return PostMessage(hwnd, message, wParam, lParam) ? "ok\n" : fail("post failed");
    if (!IsWindow(hwnd)) return fail("no such window");
    return "ok " + std::to_string(SendMessage(hwnd, message, wParam, lParam)) + "\n";
  }
  if (command == "type") {
    size_t start = line.find(a, command.size()) + a.size();
    std::string text = start < line.size() ? line.substr(start + 1) : "";
    return InjectText(hwnd, Unescape(text)) ? "ok\n" : fail("no such window");
  }
  if (command == "key") {
    words >> b;
    return InjectKey(hwnd, static_cast<uint32_t>(Number(b)), 0) ? "ok\n" : fail("no such window");
  }
  if (command == "click") {
    words >> b >> c;
    LPARAM at = MakeLParam(static_cast<uint32_t>(Number(b)), static_cast<uint32_t>(Number(c)));
    bool clicked = InjectMessage(hwnd, WM_LBUTTONDOWN, kMouseLeftButton, at) && InjectMessage(hwnd, WM_LBUTTONUP, 0, at);
    return clicked ? "ok\n" : fail("no such window");
  }
  if (command == "timer") {
    words >> b;
    return FireTimer(hwnd, Number(b)) ? "ok\n" : fail("no such timer");
  }
  if (command == "answer") {
    words >> b;
    int32_t button = ButtonByName(b);
    if (button == 0) button = static_cast<int32_t>(Number(b));
    for (const OpenMessageBox& box : OpenMessageBoxes()) {
      if (box.hwnd != hwnd) continue;
      if (std::find(box.buttons.begin(), box.buttons.end(), button) == box.buttons.end()) return fail("no such button");
      *after = [hwnd, button] { PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(button), 0); };
      return "ok\n";
    }
    return fail("no such box");
  }
  if (ControlCommand added = AddedCommand(command)) {
    size_t start = line.find(a, command.size()) + a.size();
    return added(hwnd, start < line.size() ? line.substr(start + 1) : "");
  }
  return fail("unknown command");
}

void Serve(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      std::function<void()> after;
      std::string reply = Handle(pending.substr(0, newline), &after);
      pending.erase(0, newline + 1);
      for (size_t done = 0; done < reply.size();) {
        ssize_t n = send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
          close(fd);
          return;
        }
        done += static_cast<size_t>(n);
      }
      if (after) after();
    }
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
}

}  // namespace

void AddControlCommand(const std::string& name, ControlCommand handler) {
  std::lock_guard<std::mutex> guard(AddedCommandsLock());
  AddedCommands()[name] = std::move(handler);
}

bool StartControlServer() {
  std::string path = DesktopPath(ControlSocketName(static_cast<uint32_t>(getpid())));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  unlink(path.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(listener, 16) != 0) {
    close(listener);
    return false;
  }
  Thread::Start([listener]() -> uint32_t {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        Sleep(10);
        continue;
      }
      ucred peer;
      socklen_t size = sizeof peer;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
        close(fd);
        continue;
      }
      Thread::Start([fd]() -> uint32_t {
        Serve(fd);
        return 0;
      });
    }
  });
  return true;
}

}  // namespace platform
