// The keyboard layout the suite types with (United States): which key, with or without
// Shift, gives a character, and the reverse that TranslateMessage needs. Characters with no
// key travel as VK_PACKET with the character in the scan-code bits, as injected input does
// on Windows.
#pragma once
#include <cstdint>
#include <optional>

namespace platform {

constexpr uint32_t VK_PACKET = 0xE7;

struct KeyStroke {
  uint32_t virtualKey;
  bool shift;
};

std::optional<KeyStroke> KeyForCharacter(uint8_t character);
// 0 when the key gives no character.
uint8_t CharacterForKey(uint32_t virtualKey, bool shift);

}  // namespace platform
