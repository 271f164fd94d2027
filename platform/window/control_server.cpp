// The control socket: one thread accepting, one thread a connection, so a request that
// waits (send, idle) never holds up the process's event loop.
#include "platform/window/control_server.h"

#include "platform/desktop/locked_file.h"
#include "platform/desktop/process_presence.h"
#include "platform/gdi/window_surface.h"
#include "platform/threads/thread.h"
#include "platform/window/beep.h"
#include "platform/window/caret.h"
#include "platform/window/controls.h"
#include "platform/window/cursor.h"
#include "platform/window/keyboard.h"
#include "platform/window/answer_policy.h"
#include "platform/window/dialog.h"
#include "platform/window/message_queue.h"
#include "platform/window/mouse.h"
#include "platform/window/menus.h"
#include "platform/window/popup_menu.h"
#include "platform/window/scroll_bars.h"
#include "platform/window/tray_icons.h"
#include "platform/window/window.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <cstring>
#include <sstream>

namespace platform {

namespace {

// Lets another process of the same user inspect and drive this one's windows by text lines over a
// Unix socket. StartControlServer opens the socket and starts the accepting thread, which gives
// each connection a thread in Serve; Serve cuts the input into lines and sends back what Handle
// returns. Built-in replies end with a line starting "ok" or "error", after any rows. Connections
// share the table of added commands, kept under a lock. Numbers use base 0, so "0x10" is 16, "010"
// is 8, and a word that is no number is 0.
uint64_t Number(const std::string& word) { return std::strtoull(word.c_str(), nullptr, 0); }

// Turns \n, \r, \t and \xHH into their characters, which lets a one-line command carry line
// breaks. A backslash before any other character yields that character, and one at the very end is
// kept.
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
      // Two characters must follow the x, or the escape yields a plain "x". "\x41" gives "A".
      out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// What follows the first `count` words of a line and the one blank after them.
std::string RestAfterWords(const std::string& line, int count) {
  // Works on the raw line, not on the word stream, so that blanks inside the rest survive. For
  // "type 5  hi" and count 2 the second word ends at index 6 and the result is " hi", with its
  // second blank.
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = line.find_first_not_of(' ', at);
    at = at == std::string::npos ? line.size() : line.find(' ', at);
    if (at == std::string::npos) return "";
  }
  return at + 1 < line.size() ? line.substr(at + 1) : "";
}

// One row a window, split by tabs: handle, parent, class, text, visible. The control's state is a
// sixth field that is left out when empty.
std::string WindowsReply() {
  std::string out;
  for (HWND hwnd : ProcessWindows()) {
    std::string state = ControlStateText(hwnd);
    out += std::to_string(hwnd) + "\t" + std::to_string(GetParent(hwnd)) + "\t" + GetClassName(hwnd) + "\t" +
           GetWindowText(hwnd) + "\t" + (IsWindowVisible(hwnd) ? "1" : "0") + (state.empty() ? "" : "\t" + state) + "\n";
  }
  return out + "ok\n";
}

std::string BoxesReply() {
  std::string out;
  for (const OpenDialog& box : OpenDialogs()) {
    std::string buttons;
    for (int32_t b : box.buttons) {
      if (!buttons.empty()) buttons += ',';
      buttons += ButtonName(b);
    }
    out += std::to_string(box.hwnd) + "\t" + box.caption + "\t" + box.text + "\t" + buttons + "\n";
  }
  return out + "ok\n";
}

// The values callback runs on the connection's thread, not the dialog's, so it must do its own
// locking. A box without a callback answers a bare "ok", which differs from the error for an
// unlisted box.
std::string ValuesReply(HWND hwnd) {
  for (const OpenDialog& dialog : OpenDialogs()) {
    if (dialog.hwnd != hwnd) continue;
    std::string out;
    if (dialog.values) {
      for (const std::string& line : dialog.values()) out += line + "\n";
    }
    return out + "ok\n";
  }
  return "error no such box\n";
}

// The first field is the menu's window handle, which is what "choose" expects; the labels follow
// it.
std::string MenusReply() {
  std::string out;
  for (const OpenPopupMenu& menu : OpenPopupMenus()) {
    out += std::to_string(menu.hwnd);
    for (const MenuItem& item : menu.items) out += "\t" + MenuItemLabel(item);
    out += "\n";
  }
  return out + "ok\n";
}

std::string TrayReply() {
  std::string out;
  for (const NotifyIconData& icon : NotifyIcons())
    out += std::to_string(icon.hwnd) + "\t" + std::to_string(icon.id) + "\t" + icon.tip + "\n";
  return out + "ok\n";
}

std::string MenuTreeReply(HMENU menu) {
  if (!menu) return "error no such menu\n";
  std::string out;
  for (const std::string& line : MenuTreeLines(menu)) out += line + "\n";
  return out + "ok\n";
}

// A command of the window's menu bar arrives as WM_COMMAND, one of its system menu as
// WM_SYSCOMMAND; a greyed item sends nothing.
std::string ChooseMenuItem(HWND hwnd, uint32_t id) {
  // The menu bar is searched first, so an id found in both menus goes out as WM_COMMAND. "ok"
  // means the message was posted, not that it was handled yet.
  for (auto [menu, message] : {std::pair{GetMenu(hwnd), WM_COMMAND}, std::pair{GetSystemMenu(hwnd), WM_SYSCOMMAND}}) {
    std::optional<MenuItem> item = menu ? FindMenuCommand(menu, id) : std::nullopt;
    if (!item) continue;
    if (item->flags & (MF_GRAYED | MF_DISABLED)) return "error greyed\n";
    return PostMessage(hwnd, message, id, 0) ? "ok\n" : "error post failed\n";
  }
  return "error no such item\n";
}

std::optional<MouseButton> ButtonNamed(const std::string& name) {
  if (name == "left") return MouseButton::kLeft;
  if (name == "right") return MouseButton::kRight;
  if (name == "middle") return MouseButton::kMiddle;
  return std::nullopt;
}

// The keys named by the words left on the line.
uint32_t HeldKeys(std::istringstream& words) {
  // Reads to the end of the line and skips words it does not know, so callers must take the point,
  // button and wheel distance off the stream first.
  uint32_t keys = 0;
  for (std::string word; words >> word;) {
    if (word == "shift") keys |= MK_SHIFT;
    if (word == "ctrl") keys |= MK_CONTROL;
  }
  return keys;
}

// The release is posted only when the press was.
bool Click(HWND hwnd, MouseButton button, Point at) {
  return PostMouseInput(hwnd, {.kind = MouseInput::Kind::kPress, .button = button, .point = at}) &&
         PostMouseInput(hwnd, {.kind = MouseInput::Kind::kRelease, .button = button, .point = at});
}

std::optional<uint32_t> GestureNamed(const std::string& name) {
  if (name == "begin") return GID_BEGIN;
  if (name == "pan") return GID_PAN;
  if (name == "end") return GID_END;
  return std::nullopt;
}

// A missing coordinate leaves its string empty and reads as 0; negative ones are accepted.
Point ReadPoint(std::istringstream& words) {
  std::string x, y;
  words >> x >> y;
  return {static_cast<int32_t>(std::strtol(x.c_str(), nullptr, 0)), static_cast<int32_t>(std::strtol(y.c_str(), nullptr, 0))};
}

// The commands that act as the mouse; nullopt for any other command.
std::optional<std::string> HandleMouse(const std::string& command, HWND hwnd, std::istringstream& words) {
  auto fail = [](const char* why) { return std::string("error ") + why + "\n"; };
  auto done = [&](bool ok) { return ok ? std::string("ok\n") : fail("no such window"); };
  if (command == "move") {
    Point at = ReadPoint(words);
    return done(PostMouseInput(hwnd, {.kind = MouseInput::Kind::kMove, .point = at, .keys = HeldKeys(words)}));
  }
  if (command == "press" || command == "release") {
    std::string name;
    words >> name;
    auto button = ButtonNamed(name);
    if (!button) return fail("no such button");
    Point at = ReadPoint(words);
    auto kind = command == "press" ? MouseInput::Kind::kPress : MouseInput::Kind::kRelease;
    return done(PostMouseInput(hwnd, {.kind = kind, .button = *button, .point = at, .keys = HeldKeys(words)}));
  }
  if (command == "click" || command == "dblclick") {
    Point at = ReadPoint(words);
    // When the line ends here the extraction fails and leaves the string as it was, so the left
    // button is the default.
    std::string name = "left";
    words >> name;
    auto button = ButtonNamed(name);
    if (!button) return fail("no such button");
    // A double click is two whole clicks, press and release twice; the second is skipped when the
    // first fails.
    return done(Click(hwnd, *button, at) && (command == "click" || Click(hwnd, *button, at)));
  }
  if (command == "wheel") {
    Point at = ReadPoint(words);
    std::string delta;
    words >> delta;
    int32_t turned = static_cast<int32_t>(std::strtol(delta.c_str(), nullptr, 0));
    return done(PostMouseInput(hwnd, {.kind = MouseInput::Kind::kWheel, .point = at, .wheelDelta = turned,
                                      .keys = HeldKeys(words)}));
  }
  if (command == "gesture") {
    std::string name;
    words >> name;
    auto kind = GestureNamed(name);
    if (!kind) return fail("no such gesture");
    Point at = ReadPoint(words);
    // WM_GESTURE carries its point in screen pixels, while the command gives client pixels.
    if (!ClientToScreen(hwnd, &at)) return fail("no such window");
    return done(InjectMessage(hwnd, WM_GESTURE, *kind, MakeLParam(static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y))));
  }
  return std::nullopt;
}

// Looks every 5 ms, and one busy look starts the count again. The deadline is tested even after
// the second quiet look, so a timeout shorter than the pause between looks ends in an error
// although all is quiet.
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

std::string BeepsReply() {
  std::string reply;
  for (auto [frequency, duration] : RecordedBeeps()) reply += std::to_string(frequency) + " " + std::to_string(duration) + "\n";
  return reply + "ok\n";
}

// Made on first use, so AddControlCommand also works when called from a static initialiser
// elsewhere.
std::mutex& AddedCommandsLock() {
  static std::mutex lock;
  return lock;
}

// Hold AddedCommandsLock for as long as the returned reference is in use.
std::map<std::string, ControlCommand>& AddedCommands() {
  static std::map<std::string, ControlCommand> commands;
  return commands;
}

// Returns a copy, so the handler runs after the lock is released: a slow one does not block other
// connections, and it may add commands itself. An unknown name gives an empty function.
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
  if (command == "values") return ValuesReply(static_cast<HWND>(Number(a)));
  if (command == "menus") return MenusReply();
  if (command == "beeps") return BeepsReply();
  if (command == "tray") return TrayReply();
  // For this command the second word is a time in milliseconds, not a window; without it the wait
  // is at most 10 seconds.
  if (command == "idle") return WaitIdle(a.empty() ? 10000 : static_cast<uint32_t>(Number(a)));
  HWND hwnd = static_cast<HWND>(Number(a));
  if (command == "post" || command == "send") {
    words >> b >> c >> d;
    uint32_t message = static_cast<uint32_t>(Number(b));
    WPARAM wParam = Number(c);
    // Read as signed, so that -1 can be given for lParam.
    LPARAM lParam = static_cast<LPARAM>(std::strtoll(d.c_str(), nullptr, 0));
    if (command == "post") return PostMessage(hwnd, message, wParam, lParam) ? "ok\n" : fail("post failed");
    // SendMessage's result alone could not tell a missing window from a handler that returned 0,
    // so the window is checked first.
    if (!IsWindow(hwnd)) return fail("no such window");
    return "ok " + std::to_string(SendMessage(hwnd, message, wParam, lParam)) + "\n";
  }
  if (command == "sendtext") {
    words >> b >> c;
    // Skips the command, window, message and wParam; the rest is the text with its blanks.
    std::string text = Unescape(RestAfterWords(line, 4));
    if (!IsWindow(hwnd)) return fail("no such window");
    // The text is a local string, so it must be sent and not posted: a posted message would be
    // handled after the string is gone.
    LRESULT result = SendMessage(hwnd, static_cast<uint32_t>(Number(b)), Number(c), reinterpret_cast<LPARAM>(text.c_str()));
    return "ok " + std::to_string(result) + "\n";
  }
  if (command == "type") {
    return InjectText(hwnd, Unescape(RestAfterWords(line, 2))) ? "ok\n" : fail("no such window");
  }
  if (command == "key") {
    words >> b;
    return InjectKey(hwnd, static_cast<uint32_t>(Number(b)), HeldKeys(words)) ? "ok\n" : fail("no such window");
  }
  if (command == "caret") {
    // Keeps a missing window, an error, apart from a window that owns no caret, which answers "ok
    // none".
    if (!IsWindow(hwnd)) return fail("no such window");
    auto caret = WindowCaret(hwnd);
    if (!caret) return "ok none\n";
    const Rect& r = caret->rect;
    return "ok " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.Width()) + " " +
           std::to_string(r.Height()) + " " + (caret->shown ? "1" : "0") + "\n";
  }
  // The word stream is read only when the command is a mouse one, so the commands below still find
  // their own words on it.
  if (auto reply = HandleMouse(command, hwnd, words)) return *reply;
  if (command == "cursor") return IsWindow(hwnd) ? "ok " + std::to_string(WindowCursor(hwnd)) + "\n" : fail("no such window");
  if (command == "rect") {
    Rect r;
    if (!GetWindowRect(hwnd, &r)) return fail("no such window");
    // Gives the right and bottom edges, where "caret" gives a width and a height.
    return "ok " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom) + "\n";
  }
  if (command == "scrollbar") {
    words >> b;
    ScrollInfo info;
    // Any word but "horz", a missing one included, means the vertical bar.
    if (!GetScrollInfo(hwnd, b == "horz" ? SB_HORZ : SB_VERT, &info)) return fail("no such window");
    return "ok " + std::to_string(info.min) + " " + std::to_string(info.max) + " " + std::to_string(info.page) + " " +
           std::to_string(info.pos) + " " + (info.shown ? "1" : "0") + "\n";
  }
  if (command == "choose") {
    words >> b;
    for (const OpenPopupMenu& menu : OpenPopupMenus()) {
      if (menu.hwnd == hwnd) return PostMessage(hwnd, WM_COMMAND, Number(b), 0) ? "ok\n" : fail("post failed");
    }
    return fail("no such menu");
  }
  if (command == "menubar") return MenuTreeReply(GetMenu(hwnd));
  if (command == "sysmenu") return MenuTreeReply(GetSystemMenu(hwnd));
  if (command == "choosemenu") {
    words >> b;
    return ChooseMenuItem(hwnd, static_cast<uint32_t>(Number(b)));
  }
  if (command == "png") {
    // The rest of the line is the path, so it may hold blanks.
    std::string path = RestAfterWords(line, 2);
    // The surface is a plain pointer obtained from the backend; holding the shared pointer keeps
    // the backend alive while the picture is written.
    std::shared_ptr<WindowBackend> backend = GetWindowBackend(hwnd);
    WindowSurface* surface = backend ? backend->Surface() : nullptr;
    if (!surface) return fail("no such window");
    if (path.empty()) return fail("no file name");
    return surface->SavePng(path) ? "ok\n" : "error cannot write " + path + "\n";
  }
  if (command == "timer") {
    words >> b;
    return FireTimer(hwnd, Number(b)) ? "ok\n" : fail("no such timer");
  }
  if (command == "answer") {
    words >> b;
    int32_t button = ButtonByName(b);
    // A button may be given by name or by number. Either way it must be among those the box
    // listed: the colour dialog lists only OK and Cancel, so 712, its add button, is refused here.
    if (button == 0) button = static_cast<int32_t>(Number(b));
    for (const OpenDialog& box : OpenDialogs()) {
      if (box.hwnd != hwnd) continue;
      if (std::find(box.buttons.begin(), box.buttons.end(), button) == box.buttons.end()) return fail("no such button");
      *after = [hwnd, button] { PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(button), 0); };
      return "ok\n";
    }
    return fail("no such box");
  }
  // Tried last, so an added command cannot take the place of a built-in one.
  if (ControlCommand added = AddedCommand(command)) return added(hwnd, RestAfterWords(line, 2));
  return fail("unknown command");
}

void Serve(int fd) {
  // Holds input that has no line end yet. If "windo" arrives and then "ws\nbox", the line
  // "windows" is handled and "box" waits for more; what is still unfinished when the client hangs
  // up is dropped.
  std::string pending;
  char buffer[4096];
  for (;;) {
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      std::function<void()> after;
      std::string reply = Handle(pending.substr(0, newline), &after);
      pending.erase(0, newline + 1);
      for (size_t done = 0; done < reply.size();) {
        // send may take only part of the reply, hence the loop. Without MSG_NOSIGNAL a client that
        // hung up would raise SIGPIPE, which by default ends the process.
        ssize_t n = send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        // Returning here also drops `after`, so a box whose reply could not be sent stays
        // unanswered.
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

// A name added twice keeps the later handler. It is called on connection threads, possibly several
// at once.
void AddControlCommand(const std::string& name, ControlCommand handler) {
  std::lock_guard<std::mutex> guard(AddedCommandsLock());
  AddedCommands()[name] = std::move(handler);
}

bool StartControlServer() {
  std::string path = DesktopPath(ControlSocketName(static_cast<uint32_t>(getpid())));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing zero byte too, so a path exactly as long as the field is
  // refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  // bind fails when the name already exists, so a socket file left by an earlier process with the
  // same id must go first.
  unlink(path.c_str());
  // The order matters: nobody can connect before listen, and by then the file's mode already
  // admits its owner alone.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(listener, 16) != 0) {
    close(listener);
    return false;
  }
  Thread::Start([listener]() -> uint32_t {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        // The pause keeps a lasting failure, such as having no free descriptors, from turning this
        // loop into a busy one.
        Sleep(10);
        continue;
      }
      ucred peer;
      socklen_t size = sizeof peer;
      // The kernel reports the peer's user, and a connection from any other user is closed before
      // a byte is read.
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
        close(fd);
        continue;
      }
      // Takes the descriptor by value, as the loop's variable changes with the next connection.
      // Serve owns it from here and closes it on every way out.
      Thread::Start([fd]() -> uint32_t {
        Serve(fd);
        return 0;
      });
    }
  });
  return true;
}

}  // namespace platform
