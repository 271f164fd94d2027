// Key input: the keyboard layout the suite types with (United States) and the characters
// keys give with Shift and Ctrl held, as TranslateMessage makes them; each thread's key
// state as the key messages it took left it; the keys of the X display as virtual keys;
// key input routed to the focus window of the window's thread.
//
// A key message carries in its scan-code bits (16-23 of lParam) the Windows-1252 character
// the key gives on the layout that made it, or 0 when the layout table here decides.
// Characters with no key travel as VK_PACKET with the character there, as injected input
// does on Windows.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/messages.h"

namespace platform {

constexpr uint32_t VK_PACKET = 0xE7;

struct KeyStroke {
  uint32_t virtualKey;
  bool shift;
};

std::optional<KeyStroke> KeyForCharacter(uint8_t character);
// 0 when the key gives no character.
uint8_t CharacterForKey(uint32_t virtualKey, bool shift);

// The character of a key press: with Ctrl held the control code of the key (Ctrl+A is 1,
// Ctrl+[ is 27, Ctrl+Enter is a line feed, Ctrl+Backspace 127), otherwise the layout's
// character when the message carries one, else the table's. 0 when the key gives none.
uint8_t CharacterOfKeyMessage(const Message& message);

// The calling thread's key state: bit 0x8000 while the key is down, as the key messages
// the thread took from its queue left it. FetchMessage keeps it with TrackKeyState.
int16_t GetKeyState(uint32_t virtualKey);
void TrackKeyState(const Message& message);

// One key going down or up. `character` is the layout's (0: the table decides); a key
// without a virtual key of its own comes as VK_PACKET with its character.
struct KeyInput {
  uint32_t virtualKey = 0;
  uint8_t character = 0;
  bool down = true;
  bool alt = false;  // Alt held: the keys are system keys (WM_SYSKEYDOWN, WM_SYSCHAR)
};
// Queues the key's message as input for the focus window of the window's thread, or the
// window itself when its thread has none. F10 and Alt are system keys, as on Windows.
bool PostKeyInput(HWND hwnd, const KeyInput& input);

// Presses and releases a key, with Shift and Ctrl held down around it when `keys` has
// MK_SHIFT or MK_CONTROL; TranslateMessage makes WM_CHAR of it.
bool InjectKey(HWND hwnd, uint32_t virtualKey, uint32_t keys = 0);
// Types a text (Windows-1252) as key presses.
bool InjectText(HWND hwnd, const std::string& text);

// The keys of an X display: the virtual key of a keysym (0 for none), and the character a
// keysym stands for in Windows-1252 (0 for none or a character cp1252 lacks).
uint32_t VirtualKeyOfKeysym(uint32_t keysym);
uint8_t CharacterOfKeysym(uint32_t keysym);

}  // namespace platform
