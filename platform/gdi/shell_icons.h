// The icons the desktop shows for kinds of files, drawn here: a page marked with the colour
// of its kind (text, PDF, document, spreadsheet, picture, archive, program, web page,
// script), or a plain page for any other extension.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/gdi/bitmap.h"

namespace platform {

// The icon of files with the extension (with or without its dot, any case), size x size
// pixels with a see-through background.
Bitmap ShellFileIcon(std::string_view extension, int32_t size);

}  // namespace platform
