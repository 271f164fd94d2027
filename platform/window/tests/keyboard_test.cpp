// The window services of the keyboard: the X display's keys as virtual keys and
// characters, the characters keys give with Shift and Ctrl held, the key state a thread's
// messages leave, and the thread's caret with what its owner's backend is told.
#include "platform/testing/test_process.h"
#include "platform/window/caret.h"
#include "platform/window/focus.h"
#include "platform/window/keyboard.h"
#include "platform/window/window.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;

static const bool privateDesktop = platform::testing::UsePrivateDesktop();

namespace {

struct Registered {
  Registered() { RegisterClass(WindowClass{"Keys", DefWindowProc, 0}); }
};

HWND MakeWindow() {
  static Registered registered;
  return CreateWindowEx(0, "Keys", "keys", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, nullptr);
}

// The characters TranslateMessage makes of the key messages waiting, each key message
// taken as the thread's message loop takes it.
std::string TranslatedCharacters() {
  std::string chars;
  Message m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(m);
    if (m.message == WM_CHAR) chars += static_cast<char>(m.wParam);
  }
  return chars;
}

// Records what the window's backend is told of the caret.
class CaretBackend : public WindowBackend {
 public:
  void CaretChanged(HWND, const Rect& shown) override { told.push_back(shown); }
  std::vector<Rect> told;
};

}  // namespace

TEST(Keyboard, KeysymsOfTheDisplayBecomeVirtualKeysAndCharacters) {
  ASSERT_TRUE(privateDesktop);
  struct Case {
    uint32_t keysym;
    uint32_t virtualKey;
    uint8_t character;
  };
  const Case cases[] = {
      {XK_a, 'A', 'a'},
      {XK_A, 'A', 'A'},
      {XK_7, '7', '7'},
      {XK_KP_7, VK_NUMPAD0 + 7, 0},         // Num Lock on: the keypad's digit key
      {XK_KP_Home, VK_HOME, 0},             // Num Lock off: the keypad's move
      {XK_F12, VK_F12, 0},
      {XK_ISO_Left_Tab, VK_TAB, 0},         // Shift+Tab as the layout names it
      {XK_Return, VK_RETURN, 0},
      {XK_bracketleft, VK_OEM_4, '['},
      {XK_eacute, 0, 0xE9},                 // Latin-1 as it stands
      {XK_EuroSign, 0, 0x80},               // outside Latin-1, in Windows-1252
      {0x01000000 + 0x20AC, 0, 0x80},       // the euro as a Unicode keysym
      {0x01000000 + 0x4E2D, 0, 0},          // no Windows-1252 character
      {XK_Hyper_L, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyOfKeysym(c.keysym), c.virtualKey) << std::hex << c.keysym;
    EXPECT_EQ(CharacterOfKeysym(c.keysym), c.character) << std::hex << c.keysym;
  }
}

TEST(Keyboard, HeldShiftAndCtrlChangeTheCharacterAndTheKeyState) {
  HWND hwnd = MakeWindow();
  struct Case {
    uint32_t virtualKey;
    uint32_t keys;
    const char* typed;
  };
  const Case cases[] = {
      {'A', 0, "a"},        {'A', MK_SHIFT, "A"},      {'A', MK_CONTROL, "\x01"},
      {'Z', MK_CONTROL | MK_SHIFT, "\x1A"},             {VK_OEM_4, MK_CONTROL, "\x1B"},
      {VK_RETURN, MK_CONTROL, "\n"},                    {VK_BACK, MK_CONTROL, "\x7F"},
      {VK_TAB, MK_SHIFT, "\t"},                         {'1', MK_CONTROL, ""},
      {VK_F5, 0, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(InjectKey(hwnd, c.virtualKey, c.keys));
    EXPECT_EQ(TranslatedCharacters(), c.typed) << c.virtualKey << " " << c.keys;
  }

  // The state follows the key messages the thread took, not those still waiting.
  ASSERT_TRUE(PostKeyInput(hwnd, {.virtualKey = VK_SHIFT}));
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  TranslatedCharacters();
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  ASSERT_TRUE(PostKeyInput(hwnd, {.virtualKey = VK_SHIFT, .down = false}));
  TranslatedCharacters();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  DestroyWindow(hwnd);
}

TEST(Keyboard, KeysGoToTheFocusWindowOfTheThreadAndF10IsASystemKey) {
  HWND first = MakeWindow(), second = MakeWindow();
  SetFocus(second);
  ASSERT_TRUE(InjectKey(first, VK_F10));
  Message m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, second);
  EXPECT_EQ(m.message, WM_SYSKEYDOWN);
  EXPECT_FALSE(TranslateMessage(m));  // F10 types nothing
  TranslatedCharacters();
  SetFocus(0);
  EXPECT_EQ(GetFocus(), 0u);
  DestroyWindow(first);
  DestroyWindow(second);
}

// Made hidden; every hiding must be undone before it shows; the owner's backend hears of
// each change of what shows.
TEST(Caret, ShowsWhenEveryHidingIsUndoneAndTellsItsOwnersBackend) {
  HWND hwnd = MakeWindow();
  auto backend = std::make_shared<CaretBackend>();
  SetWindowBackend(hwnd, backend);
  EXPECT_FALSE(WindowCaret(hwnd));
  EXPECT_FALSE(ShowCaret(hwnd));

  ASSERT_TRUE(CreateCaret(hwnd, 2, 14));
  ASSERT_TRUE(SetCaretPos(30, 40));
  ASSERT_TRUE(WindowCaret(hwnd));
  EXPECT_FALSE(WindowCaret(hwnd)->shown);

  ASSERT_TRUE(ShowCaret(hwnd));
  EXPECT_TRUE(WindowCaret(hwnd)->shown);
  EXPECT_EQ(WindowCaret(hwnd)->rect, (Rect{30, 40, 32, 54}));
  ASSERT_TRUE(HideCaret(0));
  ASSERT_TRUE(HideCaret(hwnd));
  ASSERT_TRUE(ShowCaret(hwnd));
  EXPECT_FALSE(WindowCaret(hwnd)->shown);
  ASSERT_TRUE(ShowCaret(hwnd));
  ASSERT_TRUE(SetCaretPos(50, 40));
  EXPECT_EQ(backend->told, (std::vector<Rect>{{}, {30, 40, 32, 54}, {}, {30, 40, 32, 54}, {50, 40, 52, 54}}));

  ASSERT_TRUE(DestroyCaret());
  EXPECT_FALSE(WindowCaret(hwnd));
  EXPECT_EQ(backend->told.back(), Rect{});
  EXPECT_FALSE(DestroyCaret());
  DestroyWindow(hwnd);
}
