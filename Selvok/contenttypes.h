// The Content-Type a static file is sent with, chosen by its extension.
#pragma once
#include <string_view>

// The content type of the extension (".png"; compared without regard to case); "text/html"
// for no extension and for any extension not in the table.
std::string_view ContentTypeOf(std::string_view extension);
