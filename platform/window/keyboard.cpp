// One table of the keys that give characters, read both ways; Ctrl's control codes; the
// thread's key state; the X display's keysyms; key input routed to the focus window.
#include "platform/window/keyboard.h"

#include <X11/keysym.h>

#include <bitset>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/window/focus.h"
#include "platform/window/window.h"

namespace platform {

namespace {

// Turns keys into characters and characters into keys, keeps for each thread which keys are down,
// and sends key input to windows. Input goes out through PostKeyInput, which packs a character
// into lParam and queues the message for the focus window; InjectKey and InjectText build whole
// key presses on it. On the receiving thread TrackKeyState must see the Shift and Ctrl messages
// before CharacterOfKeyMessage is asked about the key that follows, since that function reads the
// tracked state. The keysym functions stand apart and map an X keysym to a virtual key and to a
// character.
struct KeyCharacters {
  uint32_t virtualKey;
  uint8_t plain;
  uint8_t shifted;
};

// The keypad's keys come last: a character is typed with the main key that gives it.
constexpr KeyCharacters kKeys[] = {
    {'1', '1', '!'},       {'2', '2', '@'},          {'3', '3', '#'},         {'4', '4', '$'},
    {'5', '5', '%'},       {'6', '6', '^'},          {'7', '7', '&'},         {'8', '8', '*'},
    {'9', '9', '('},       {'0', '0', ')'},          {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_4, '[', '{'},  {VK_OEM_6, ']', '}'},     {VK_OEM_5, '\\', '|'},   {VK_OEM_1, ';', ':'},
    {VK_OEM_7, '\'', '"'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},  {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'}, {VK_TAB, '\t', '\t'},
    {VK_BACK, '\b', '\b'}, {VK_ESCAPE, 27, 27},
    {VK_NUMPAD0, '0', '0'}, {VK_NUMPAD0 + 1, '1', '1'}, {VK_NUMPAD0 + 2, '2', '2'}, {VK_NUMPAD0 + 3, '3', '3'},
    {VK_NUMPAD0 + 4, '4', '4'}, {VK_NUMPAD0 + 5, '5', '5'}, {VK_NUMPAD0 + 6, '6', '6'}, {VK_NUMPAD0 + 7, '7', '7'},
    {VK_NUMPAD0 + 8, '8', '8'}, {VK_NUMPAD9, '9', '9'}, {VK_MULTIPLY, '*', '*'}, {VK_ADD, '+', '+'},
    {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'}, {VK_DIVIDE, '/', '/'},
};

// What a key gives with Ctrl held; keys not listed give nothing.
struct ControlCode {
  uint32_t virtualKey;
  bool shift;
  uint8_t code;
};

// Shift is part of each entry and must match exactly: ^ is Shift+6 on this layout, so Ctrl+Shift+6
// gives 30 while Ctrl+6 finds nothing.
constexpr ControlCode kControlCodes[] = {
    {VK_OEM_4, false, 27}, {VK_OEM_5, false, 28}, {VK_OEM_6, false, 29}, {'6', true, 30},
    {VK_OEM_MINUS, true, 31}, {VK_RETURN, false, '\n'}, {VK_BACK, false, 127}, {VK_SPACE, false, ' '},
    {VK_ESCAPE, false, 27},
};

uint8_t ControlCharacter(uint32_t virtualKey, bool shift) {
  // Letters ignore Shift and count from 1, so Ctrl+C is 'C' - 'A' + 1 = 3.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<uint8_t>(virtualKey - 'A' + 1);
  for (const ControlCode& c : kControlCodes) {
    if (c.virtualKey == virtualKey && c.shift == shift) return c.code;
  }
  return 0;
}

// One bit for each virtual key, separate in each thread; readers and writers mask the key with
// 0xFF to stay inside the 256 bits.
thread_local std::bitset<256> keysDown;

bool Down(uint32_t virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

struct KeysymKey {
  uint32_t keysym;
  uint32_t virtualKey;
};

// Left and right Shift, Ctrl and Alt fold into one virtual key each. Punctuation is listed by its
// unshifted keysym only: XK_equal is found here, XK_plus is not.
constexpr KeysymKey kKeysyms[] = {
    {XK_BackSpace, VK_BACK},      {XK_Tab, VK_TAB},           {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},       {XK_KP_Enter, VK_RETURN},   {XK_Pause, VK_PAUSE},
    {XK_Scroll_Lock, VK_SCROLL},  {XK_Escape, VK_ESCAPE},     {XK_Delete, VK_DELETE},
    {XK_KP_Delete, VK_DELETE},    {XK_Home, VK_HOME},         {XK_KP_Home, VK_HOME},
    {XK_Left, VK_LEFT},           {XK_KP_Left, VK_LEFT},      {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},            {XK_Right, VK_RIGHT},       {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},           {XK_KP_Down, VK_DOWN},      {XK_Prior, VK_PRIOR},
    {XK_KP_Prior, VK_PRIOR},      {XK_Next, VK_NEXT},         {XK_KP_Next, VK_NEXT},
    {XK_End, VK_END},             {XK_KP_End, VK_END},        {XK_Insert, VK_INSERT},
    {XK_KP_Insert, VK_INSERT},    {XK_Print, VK_SNAPSHOT},    {XK_Menu, VK_APPS},
    {XK_Num_Lock, VK_NUMLOCK},    {XK_Caps_Lock, VK_CAPITAL}, {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},       {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},          {XK_Alt_R, VK_MENU},        {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},         {XK_Super_L, VK_LWIN},      {XK_Super_R, VK_RWIN},
    {XK_space, VK_SPACE},         {XK_KP_Space, VK_SPACE},    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},          {XK_KP_Separator, VK_SEPARATOR}, {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},  {XK_KP_Divide, VK_DIVIDE},  {XK_minus, VK_OEM_MINUS},
    {XK_equal, VK_OEM_PLUS},      {XK_bracketleft, VK_OEM_4}, {XK_bracketright, VK_OEM_6},
    {XK_backslash, VK_OEM_5},     {XK_semicolon, VK_OEM_1},   {XK_apostrophe, VK_OEM_7},
    {XK_comma, VK_OEM_COMMA},     {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2},
    {XK_grave, VK_OEM_3},
};

// The keysyms outside Latin-1 and Unicode that stand for a cp1252 character.
constexpr KeysymKey kCp1252Keysyms[] = {
    {XK_EuroSign, 0x80}, {XK_Scaron, 0x8A}, {XK_OE, 0x8C},  {XK_Zcaron, 0x8E},
    {XK_scaron, 0x9A},   {XK_oe, 0x9C},     {XK_zcaron, 0x9E}, {XK_Ydiaeresis, 0x9F},
};

// A Unicode keysym is this base plus the code point, so U+20AC arrives as 0x010020AC.
constexpr uint32_t kUnicodeKeysyms = 0x01000000;

// Alt itself counts even when input.alt is false, so its own press and release are both system
// messages.
bool IsSystemKey(const KeyInput& input) {
  return input.virtualKey == VK_F10 || input.virtualKey == VK_MENU || input.alt;
}

}  // namespace

std::optional<KeyStroke> KeyForCharacter(uint8_t character) {
  if (character >= 'a' && character <= 'z') return KeyStroke{static_cast<uint32_t>(character - 32), false};
  if (character >= 'A' && character <= 'Z') return KeyStroke{character, true};
  // A line feed in a text is typed with Enter, whose table entry holds the carriage return.
  if (character == '\n') character = '\r';
  for (const KeyCharacters& key : kKeys) {
    // The plain column is tested first, so a space, which is the same in both columns, is typed
    // without Shift.
    if (key.plain == character) return KeyStroke{key.virtualKey, false};
    if (key.shifted == character) return KeyStroke{key.virtualKey, true};
  }
  return std::nullopt;
}

uint8_t CharacterForKey(uint32_t virtualKey, bool shift) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<uint8_t>(shift ? virtualKey : virtualKey + 32);
  for (const KeyCharacters& key : kKeys) {
    if (key.virtualKey == virtualKey) return shift ? key.shifted : key.plain;
  }
  return 0;
}

uint8_t CharacterOfKeyMessage(const Message& message) {
  const uint32_t virtualKey = static_cast<uint32_t>(message.wParam);
  const uint8_t layout = static_cast<uint8_t>((message.lParam >> 16) & 0xFF);
  // A packet has no key to look up, so its character is taken before Ctrl is considered. For real
  // keys Ctrl wins over the character the message carries.
  if (virtualKey == VK_PACKET) return layout;
  const bool shift = Down(VK_SHIFT);
  if (Down(VK_CONTROL)) return ControlCharacter(virtualKey, shift);
  return layout ? layout : CharacterForKey(virtualKey, shift);
}

int16_t GetKeyState(uint32_t virtualKey) {
  // The result is 0x8000 or 0; no toggle bit is kept. The mask matters because bitset::test throws
  // on an index past the end.
  return keysDown.test(virtualKey & 0xFF) ? static_cast<int16_t>(0x8000) : 0;
}

void TrackKeyState(const Message& message) {
  const size_t key = static_cast<size_t>(message.wParam & 0xFF);
  // System and ordinary messages share one bit, so a key pressed with Alt and released after it is
  // still cleared.
  if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) keysDown.set(key);
  if (message.message == WM_KEYUP || message.message == WM_SYSKEYUP) keysDown.reset(key);
}

bool PostKeyInput(HWND hwnd, const KeyInput& input) {
  const uint32_t thread = GetWindowThreadProcessId(hwnd, nullptr);
  if (thread == 0) return false;
  HWND target = GetThreadFocus(thread);
  if (target == 0) target = hwnd;
  const bool system = IsSystemKey(input);
  uint32_t message = input.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of 1. Character 0xE9 gives 0x00E90001, from which
  // CharacterOfKeyMessage takes 0xE9 back.
  LPARAM lParam = 1 | (static_cast<LPARAM>(input.character) << 16);
  if (input.alt) lParam |= LPARAM{1} << 29;
  // A release also says that the key was down before (bit 30) and is now going up (bit 31).
  if (!input.down) lParam |= (LPARAM{1} << 30) | static_cast<LPARAM>(0x80000000u);
  return InjectMessage(target, message, input.virtualKey, lParam);
}

bool InjectKey(HWND hwnd, uint32_t virtualKey, uint32_t keys) {
  std::vector<uint32_t> held;
  if (keys & MK_SHIFT) held.push_back(VK_SHIFT);
  if (keys & MK_CONTROL) held.push_back(VK_CONTROL);
  for (uint32_t key : held) {
    if (!PostKeyInput(hwnd, {.virtualKey = key})) return false;
  }
  // If the press can't be queued, its release is skipped, but the loop below still releases Shift
  // and Ctrl, in reverse order of pressing.
  bool pressed = PostKeyInput(hwnd, {.virtualKey = virtualKey}) &&
                 PostKeyInput(hwnd, {.virtualKey = virtualKey, .down = false});
  for (auto key = held.rbegin(); key != held.rend(); ++key) {
    if (!PostKeyInput(hwnd, {.virtualKey = *key, .down = false})) return false;
  }
  return pressed;
}

bool InjectText(HWND hwnd, const std::string& text) {
  // The bytes are read as unsigned so that characters from 0x80 up keep their value. One without a
  // key, such as 0xE9, goes as a VK_PACKET press and release. Typing stops at the first failure,
  // with the earlier characters already queued.
  for (unsigned char c : text) {
    auto key = KeyForCharacter(c);
    bool typed = key ? InjectKey(hwnd, key->virtualKey, key->shift ? uint32_t{MK_SHIFT} : 0u)
                     : PostKeyInput(hwnd, {.virtualKey = VK_PACKET, .character = c}) &&
                           PostKeyInput(hwnd, {.virtualKey = VK_PACKET, .character = c, .down = false});
    if (!typed) return false;
  }
  return true;
}

uint32_t VirtualKeyOfKeysym(uint32_t keysym) {
  // Virtual keys of letters are the capitals: XK_b, 0x62, less 32 is 0x42, 'B'.
  if (keysym >= XK_a && keysym <= XK_z) return keysym - (XK_a - 'A');
  if ((keysym >= XK_A && keysym <= XK_Z) || (keysym >= XK_0 && keysym <= XK_9)) return keysym;
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return VK_NUMPAD0 + (keysym - XK_KP_0);
  if (keysym >= XK_F1 && keysym <= XK_F24) return VK_F1 + (keysym - XK_F1);
  for (const KeysymKey& k : kKeysyms) {
    if (k.keysym == keysym) return k.virtualKey;
  }
  return 0;
}

uint8_t CharacterOfKeysym(uint32_t keysym) {
  // In these two ranges the keysym, Latin-1 and cp1252 share the same number. The codes 0x80 to
  // 0x9F differ and are left to the steps below.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<uint8_t>(keysym);
  if (keysym > kUnicodeKeysyms) {
    int32_t byte = CodePointToCp1252(keysym - kUnicodeKeysyms);
    // The lower limit turns both a negative result and a control code into 0, no character.
    return byte >= 0x20 ? static_cast<uint8_t>(byte) : 0;
  }
  for (const KeysymKey& k : kCp1252Keysyms) {
    if (k.keysym == keysym) return static_cast<uint8_t>(k.virtualKey);
  }
  return 0;
}

}  // namespace platform
