// Whole-file and folder operations by Windows path: delete, move, copy, folders, and the
// current folder. Each sets the last error in Windows numbering.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// A read-only file is not deleted (5), as on Windows; nor is a folder (5).
bool DeleteFile(std::string_view path);
// Moves a file or folder; an existing target is kept and the move fails (183). Files move
// between file systems by copy and delete; folders do not (17).
bool MoveFile(std::string_view from, std::string_view to);
// Copies contents, permission bits and the last-write time. An existing target is
// replaced unless fail_if_exists (80); a read-only target is not replaced (5).
bool CopyFile(std::string_view from, std::string_view to, bool fail_if_exists);

// Fails with 183 when it exists, 3 when the folder above is missing.
bool CreateDirectory(std::string_view path);
// Fails with 145 when the folder is not empty, 267 when it is a file.
bool RemoveDirectory(std::string_view path);

// The current folder in Windows form.
std::string GetCurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

}  // namespace platform
