// Windows-1252 text to UTF-8 at the drawing edge: the suite's texts are cp1252 bytes,
// the font engine takes Unicode.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::string DrawingTextToUtf8(std::string_view cp1252);

}  // namespace platform
