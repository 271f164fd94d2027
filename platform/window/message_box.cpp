// Message boxes: the decision between policy, log and modal window, and the box window.
// The policy file is $TARVO_BOX_POLICY, else "box-policy" in the desktop folder; each line
// is `caption PATTERN => BUTTON` or `text PATTERN => BUTTON`, BUTTON a button name or "open"
// (leave the box open); `*` and `?` match as in file names, letters in either case; '#'
// starts a comment. The first rule that matches wins.
#include "platform/window/message_box.h"

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/desktop/locked_file.h"
#include "platform/window/modal_loop.h"
#include "platform/window/window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

namespace {

struct ButtonNaming {
  int32_t id;
  const char* name;
  const char* shortName;
};

constexpr ButtonNaming kButtonNames[] = {
    {IDOK, "OK", "ok"},           {IDCANCEL, "Cancel", "cancel"},       {IDABORT, "Abort", "abort"},
    {IDRETRY, "Retry", "retry"},  {IDIGNORE, "Ignore", "ignore"},       {IDYES, "Yes", "yes"},
    {IDNO, "No", "no"},           {IDTRYAGAIN, "Try Again", "tryagain"}, {IDCONTINUE, "Continue", "continue"},
};

const std::vector<int32_t> kButtonSets[] = {
    {IDOK},
    {IDOK, IDCANCEL},
    {IDABORT, IDRETRY, IDIGNORE},
    {IDYES, IDNO, IDCANCEL},
    {IDYES, IDNO},
    {IDRETRY, IDCANCEL},
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
};

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(Cp1252Lower(static_cast<uint8_t>(c)));
  return out;
}

bool GlobMatches(const char* pattern, const char* text) {
  for (; *pattern; ++pattern, ++text) {
    if (*pattern == '*') {
      for (const char* rest = text;; ++rest) {
        if (GlobMatches(pattern + 1, rest)) return true;
        if (!*rest) return false;
      }
    }
    if (!*text || (*pattern != '?' && *pattern != *text)) return false;
  }
  return !*text;
}

struct Rule {
  bool leaveOpen = false;
  int32_t button = 0;
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::optional<Rule> MatchPolicy(const std::string& caption, const std::string& text) {
  const char* configured = std::getenv("TARVO_BOX_POLICY");
  std::ifstream file(configured && *configured ? std::string(configured) : DesktopPath("box-policy"));
  std::string line;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    size_t arrow = line.rfind("=>");
    if (space == std::string::npos || arrow == std::string::npos || arrow < space) continue;
    std::string field = line.substr(0, space);
    std::string pattern = Lower(Trim(line.substr(space, arrow - space)));
    std::string answer = Lower(Trim(line.substr(arrow + 2)));
    const std::string* subject = field == "caption" ? &caption : field == "text" ? &text : nullptr;
    if (!subject || !GlobMatches(pattern.c_str(), Lower(*subject).c_str())) continue;
    if (answer == "open") return Rule{true, 0};
    if (int32_t button = ButtonByName(answer)) return Rule{false, button};
  }
  return std::nullopt;
}

bool Headless() {
  const char* headless = std::getenv("TARVO_HEADLESS");
  const char* display = std::getenv("DISPLAY");
  return (headless && *headless) || !display || !*display || !HasWindowBackendFactory();
}

struct BoxState {
  OpenMessageBox box;
  bool answered = false;
  int32_t answer = 0;
};

struct Boxes {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<BoxState>> open;
};

Boxes& TheBoxes() {
  static Boxes* boxes = new Boxes();
  return *boxes;
}

std::shared_ptr<BoxState> StateOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(TheBoxes().mutex);
  auto found = TheBoxes().open.find(hwnd);
  return found == TheBoxes().open.end() ? nullptr : found->second;
}

bool HasButton(const BoxState& state, int32_t button) {
  for (int32_t b : state.box.buttons) {
    if (b == button) return true;
  }
  return false;
}

void Answer(BoxState& state, int32_t button) {
  std::lock_guard<std::mutex> lock(TheBoxes().mutex);
  if (state.answered) return;
  state.answered = true;
  state.answer = button;
}

// The answer Escape and the close box give: Cancel where there is one, OK on a lone OK.
std::optional<int32_t> CloseAnswer(const BoxState& state) {
  if (HasButton(state, IDCANCEL)) return IDCANCEL;
  if (state.box.buttons.size() == 1) return state.box.buttons[0];
  return std::nullopt;
}

LRESULT BoxProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CreateStruct*>(lParam);
    auto state = *static_cast<std::shared_ptr<BoxState>*>(created->createParams);
    state->box.hwnd = hwnd;
    std::lock_guard<std::mutex> lock(TheBoxes().mutex);
    TheBoxes().open[hwnd] = state;
    return 1;
  }
  auto state = StateOf(hwnd);
  if (!state) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      if (HasButton(*state, static_cast<int32_t>(LoWord(wParam)))) Answer(*state, static_cast<int32_t>(LoWord(wParam)));
      return 0;
    case WM_CLOSE:
      if (auto answer = CloseAnswer(*state)) Answer(*state, *answer);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) Answer(*state, state->box.defaultButton);
      if (wParam == VK_ESCAPE) {
        if (auto answer = CloseAnswer(*state)) Answer(*state, *answer);
      }
      return 0;
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> lock(TheBoxes().mutex);
      TheBoxes().open.erase(hwnd);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

int32_t ShowModal(HWND owner, const std::shared_ptr<BoxState>& state, uint32_t style) {
  static std::once_flag registered;
  std::call_once(registered, [] { RegisterClass(WindowClass{kMessageBoxClass, BoxProc, 0}); });
  uint32_t exStyle = WS_EX_DLGMODALFRAME | ((style & (MB_TOPMOST | MB_SYSTEMMODAL)) ? uint32_t{WS_EX_TOPMOST} : 0u);
  auto param = state;
  HWND box = CreateWindowEx(exStyle, kMessageBoxClass, state->box.caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                            kUseDefault, 0, 360, 160, 0, 0, &param);
  if (!box) return 0;
  bool answered = RunModalLoop(owner, [&state] {
    std::lock_guard<std::mutex> lock(TheBoxes().mutex);
    return state->answered;
  });
  // WM_QUIT ends the box with its default answer.
  if (!answered) Answer(*state, state->box.defaultButton);
  DestroyWindow(box);
  return state->answer;
}

}  // namespace

std::string ButtonName(int32_t button) {
  for (const ButtonNaming& n : kButtonNames) {
    if (n.id == button) return n.name;
  }
  return "";
}

int32_t ButtonByName(const std::string& name) {
  std::string wanted = Lower(name);
  for (const ButtonNaming& n : kButtonNames) {
    if (wanted == n.shortName || wanted == Lower(n.name)) return n.id;
  }
  return 0;
}

std::vector<OpenMessageBox> OpenMessageBoxes() {
  std::vector<OpenMessageBox> boxes;
  std::lock_guard<std::mutex> lock(TheBoxes().mutex);
  for (auto& [hwnd, state] : TheBoxes().open) {
    if (!state->answered) boxes.push_back(state->box);
  }
  return boxes;
}

UnseenAnswer AnswerWhenUnseen(const std::string& caption, const std::string& text) {
  if (!Headless()) return {true, 0};
  std::optional<Rule> rule = MatchPolicy(caption, text);
  if (!rule) return {false, 0};
  return {rule->leaveOpen, rule->button};
}

int32_t MessageBox(HWND owner, const std::string& text, const std::string& caption, uint32_t style) {
  uint32_t type = style & MB_TYPEMASK;
  if (type >= std::size(kButtonSets)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  auto state = std::make_shared<BoxState>();
  state->box.caption = caption;
  state->box.text = text;
  state->box.buttons = kButtonSets[type];
  size_t defaultIndex = (style & MB_DEFMASK) >> 8;
  state->box.defaultButton = state->box.buttons[defaultIndex < state->box.buttons.size() ? defaultIndex : 0];
  UnseenAnswer unseen = AnswerWhenUnseen(caption, text);
  if (!unseen.show) {
    if (HasButton(*state, unseen.button)) return unseen.button;
    std::fprintf(stderr, "[message box] %s\n%s\n[answer] %s\n", caption.c_str(), text.c_str(),
                 ButtonName(state->box.defaultButton).c_str());
    std::fflush(stderr);
    return state->box.defaultButton;
  }
  return ShowModal(owner, state, style);
}

}  // namespace platform
