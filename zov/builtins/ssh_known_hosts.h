// The check of an SSH server's host key against the known hosts, before anything of the
// user's is sent to it. The known hosts are the user's OpenSSH known_hosts file, or the file
// the setting ZOV_KNOWN_HOSTS names. A host whose key differs from the one recorded is
// refused; so is a host not recorded yet, unless the setting ZOV_ACCEPT_NEW_HOSTS is 1, when
// its key is recorded on this first use.
#pragma once
#include <cstdint>
#include <string>

#include "zov/builtins/ssh_library.h"

enum class HostKeyCheck { kTrusted, kRefused, kNoCollection, kNoHostKey };

HostKeyCheck CheckHostKey(const SshLibrary* ssh, LIBSSH2_SESSION* session, const std::string& host, int32_t port);
