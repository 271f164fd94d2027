// The routines of the system's SSH library, loaded on the first `sftpauthenticate` a script
// runs, for the same reason as the TLS library: most runs never use it.
#pragma once
#include <libssh2.h>
#include <libssh2_sftp.h>

#define TARVO_SSH_ROUTINES(X)                                                                    \
  X(libssh2_init) X(libssh2_session_init_ex) X(libssh2_session_set_blocking)                      \
  X(libssh2_session_handshake) X(libssh2_session_hostkey) X(libssh2_session_last_errno)           \
  X(libssh2_session_block_directions) X(libssh2_session_disconnect_ex) X(libssh2_session_free)    \
  X(libssh2_knownhost_init) X(libssh2_knownhost_readline) X(libssh2_knownhost_checkp)             \
  X(libssh2_knownhost_addc) X(libssh2_knownhost_writeline) X(libssh2_knownhost_free)              \
  X(libssh2_userauth_password_ex) X(libssh2_userauth_authenticated) X(libssh2_sftp_init)          \
  X(libssh2_sftp_shutdown) X(libssh2_sftp_open_ex) X(libssh2_sftp_readdir_ex)                     \
  X(libssh2_sftp_read) X(libssh2_sftp_write) X(libssh2_sftp_close_handle) X(libssh2_sftp_rename_ex)

struct SshLibrary {
#define TARVO_SSH_MEMBER(name) decltype(&::name) name;
  TARVO_SSH_ROUTINES(TARVO_SSH_MEMBER)
#undef TARVO_SSH_MEMBER
};

// The routines; null when the library or one of them cannot be loaded.
const SshLibrary* LoadSshLibrary();
