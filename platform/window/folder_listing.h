// Inside the window layer: paths in Windows form and folder listings, as the file and
// folder dialogs show them.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The line that stands for the folder above.
constexpr char kUpLine[] = "[..]";

std::string TrimBlanks(const std::string& text);
// The name within the folder; a name with a drive or a root stands alone.
std::string JoinPath(const std::string& folder, const std::string& name);
// A folder made absolute against the current folder, in Windows form.
std::string FullFolder(const std::string& folder);
// The folder above; a drive's root or "\" stays where it is.
std::string ParentFolder(const std::string& path);
bool IsFolder(const std::string& path);
bool PathExists(const std::string& path);
// kUpLine when asked, the folder's visible subfolders as "[name]", then its files that
// match one of the patterns ("*.txt;*.csv"; empty: none), each part sorted by name.
std::vector<std::string> FolderListing(const std::string& folder, const std::string& patterns, bool withUp);
bool IsFolderLine(const std::string& line);
// The name of the subfolder a folder line stands for.
std::string FolderOfLine(const std::string& line);

}  // namespace platform
