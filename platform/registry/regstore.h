// The files the two registry roots live in: reading a root whole, and changing it under a
// writer's lock with an atomic replacement of the file, so a reader always sees either the
// old or the new file whole.
//
// Files: a desktop folder that has a folder "registry" keeps both roots there (user.reg and
// machine.reg), so each test run or session can have its own; otherwise the current user's
// root is $XDG_CONFIG_HOME/tarvo/registry/user.reg (~/.config/...) and the machine's root
// /var/lib/tarvo/registry/machine.reg.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry/regtree.h"

namespace platform {

enum class RegistryRoot { kCurrentUser, kLocalMachine };

std::string RegistryFilePath(RegistryRoot root);

// The root's keys (empty when the file does not exist yet). Answers 0, or the Windows error:
// 1009 for a damaged file, else the file error.
uint32_t LoadRegistry(RegistryRoot root, std::unique_ptr<RegistryKey>* tree);

// True when this process may rewrite the root's file. The file's and its folder's permission
// bits decide, for the superuser as well: a machine file that is not writable stands for a
// machine registry the user has no right to change. The current user's folder is made when
// missing; the machine's folder is the administrator's to make.
bool MayWriteRegistry(RegistryRoot root);

// Loads the root under the writer's lock and calls change on it; when change answers 0 the
// changed tree replaces the file (written, synced, renamed into place). Answers change's
// code, 5 without the right to write, or the file error.
uint32_t UpdateRegistry(RegistryRoot root, const std::function<uint32_t(RegistryKey* tree)>& change);

}  // namespace platform
