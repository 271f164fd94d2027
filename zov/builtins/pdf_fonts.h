// The fonts folder the PDF writer takes TrueType files from: "Fonts" in the folder that
// "windir" names, or in the Windows special folder, where the files the writer asks for are
// links to the faces the project's font configuration pins for those names.
#pragma once
#include <optional>
#include <string>

// The fonts folder in Windows form. A folder that "windir" names is taken as it stands;
// without "windir" the special folder's missing links are made first.
std::string PdfFontsFolder();

// The Linux path of the font file of that name (as "Arial.ttf") when the folder holds it.
std::optional<std::string> PdfFontFile(const std::string& folder, const std::string& name);
