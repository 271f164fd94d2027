// One table of the keys that give characters; both directions read it.
#include "platform/window/keyboard.h"

#include "platform/window/messages.h"

namespace platform {

namespace {

struct KeyCharacters {
  uint32_t virtualKey;
  uint8_t plain;
  uint8_t shifted;
};

constexpr KeyCharacters kKeys[] = {
    {'1', '1', '!'},       {'2', '2', '@'},          {'3', '3', '#'},         {'4', '4', '$'},
    {'5', '5', '%'},       {'6', '6', '^'},          {'7', '7', '&'},         {'8', '8', '*'},
    {'9', '9', '('},       {'0', '0', ')'},          {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_4, '[', '{'},  {VK_OEM_6, ']', '}'},     {VK_OEM_5, '\\', '|'},   {VK_OEM_1, ';', ':'},
    {VK_OEM_7, '\'', '"'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},  {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'}, {VK_TAB, '\t', '\t'},
    {VK_BACK, '\b', '\b'}, {VK_ESCAPE, 27, 27},
};

}  // namespace

std::optional<KeyStroke> KeyForCharacter(uint8_t character) {
  if (character >= 'a' && character <= 'z') return KeyStroke{static_cast<uint32_t>(character - 32), false};
  if (character >= 'A' && character <= 'Z') return KeyStroke{character, true};
  if (character == '\n') character = '\r';
  for (const KeyCharacters& key : kKeys) {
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

}  // namespace platform
