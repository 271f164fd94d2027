// Copies of form files in the folder QfmCache beneath the current folder, each under the
// name the file has in the include stack. The client never makes QfmCache itself: without
// it nothing is cached. A name that would lead out of it ("..", a root, a drive) or whose
// cache path would be cut is not cached.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Where the copy of the file named name lives (a Linux path), or nothing when it is not
// cached.
std::optional<std::string> CachePath(const std::string& name);

// The bytes of a copy, or nothing when it cannot be read.
std::optional<std::string> ReadCachedCopy(const std::string& path);

// Puts a complete download in place as the copy at path, with the server's file time as
// its last-write time. It is written under a temporary name and renamed, so a copy is
// either whole or absent; folders beneath QfmCache are made as needed. A copy that cannot
// be written is left out.
void KeepCachedCopy(const std::string& path, const std::string& bytes, uint64_t serverTime);
