// Once a run has finished, the clickable texts of its window start documents: "Close" ends
// the process; any other text names a document that the document designer script opens, or
// with the text's flag 4 a script of that name, each run by a new zov from the program
// folder. A text starting "Next > " opens the rest of the text and then ends this process.
#pragma once
#include <optional>
#include <string>
#include <vector>

// The words of the command line that a launcher text starts, with the program folder in
// Windows form; nullopt for a text that starts nothing (a path separator, "..", a quote or
// a control character in the name, or no name).
std::optional<std::vector<std::string>> LauncherCommand(const std::string& text, bool script,
                                                        const std::string& program_folder);
// Acts on a clicked launcher text; returns unless the text ends the process.
void LaunchFromText(const std::string& text, bool script);
