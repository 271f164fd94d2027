// The SFTP builtins over the system's SSH library, opened on first use. The session and its
// SFTP channel are process-wide. Every library call that says it would block is repeated
// once the session's socket is ready in the direction the library waits for.
#include "zov/builtins/sftp_builtins.h"

#include <poll.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "common/tdp.h"
#include "common/tdpsockets.h"
#include "zov/builtins/ssh_known_hosts.h"
#include "zov/builtins/ssh_library.h"
#include "zov/core/arguments.h"
#include "zov/window/windows.h"

namespace {

// Logs a script in to one SFTP server, then lists, fetches, stores and renames over that log-in.
// SftpAuthenticateNode connects the client socket, replaces the former session and sets sftp last;
// the other operations work through sftp, so before a log-in they answer their failure text. Calls
// such as open, read and write go through Retrying, which waits in WaitOnSession between tries. A
// log-in that fails midway is undone by LoginFailure, so sftp is set only while its session lives.
constexpr int32_t kConnectTries = 2;
// Names and long listing lines longer than this fail the listing.
constexpr size_t kEntrySize = 4096;
// Files are made readable and writable by the account alone.
constexpr long kNewFileMode = LIBSSH2_SFTP_S_IRUSR | LIBSSH2_SFTP_S_IWUSR;

// Once loaded the library stays; while this is null, each log-in tries to load it again. A session
// exists only with ssh, and sftp only with a session, so a non-null sftp is the one test needed
// before using all three.
const SshLibrary* ssh = nullptr;
LIBSSH2_SESSION* session = nullptr;
LIBSSH2_SFTP* sftp = nullptr;
int32_t session_socket = 0;

// Waits until the session's socket is ready for what the library waits for; false when the
// wait itself fails.
bool WaitOnSession() {
  // The wait has no time limit. poll also reports an error or hang-up unasked, which counts as
  // ready here: the repeated call then meets the failure itself.
  const int directions = ssh->libssh2_session_block_directions(session);
  pollfd watched{session_socket, 0, 0};
  if (directions & LIBSSH2_SESSION_BLOCK_INBOUND) watched.events |= POLLIN;
  if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) watched.events |= POLLOUT;
  return poll(&watched, 1, -1) > 0;
}

// The call's result once it no longer would block (a null handle with the session's last
// error "again" would block too).
template <typename Call>
auto Retrying(Call call) {
  // The call is repeated with the same arguments, as the library requires of a call it left
  // unfinished. When the wait fails, the would-block result itself goes back, a null or a negative
  // number, which reads as a failure.
  for (;;) {
    auto result = call();
    bool again;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      again = result == nullptr && ssh->libssh2_session_last_errno(session) == LIBSSH2_ERROR_EAGAIN;
    } else {
      again = result == LIBSSH2_ERROR_EAGAIN;
    }
    if (!again || !WaitOnSession()) return result;
  }
}

// Shuts the channel down and ends the session; the socket stays.
void EndSession() {
  // With no library loaded both pointers are null, so nothing here reaches through ssh.
  if (sftp != nullptr) Retrying([] { return ssh->libssh2_sftp_shutdown(sftp); });
  sftp = nullptr;
  if (session == nullptr) return;
  ssh->libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "", "");
  ssh->libssh2_session_free(session);
  session = nullptr;
}

// A failed log-in leaves nothing behind: the session ends and its connection closes.
RV LoginFailure(const char* text) {
  // The session ends before the socket closes, since its parting message travels over that socket.
  EndSession();
  TdpCloseSocket(session_socket);
  return MakeString(text);
}

// Null stands both for no log-in and for a refused open. The path goes with its length, so it
// needs no terminating zero.
LIBSSH2_SFTP_HANDLE* Open(std::string_view path, unsigned long flags, long mode, int type) {
  if (sftp == nullptr) return nullptr;
  return Retrying([&] {
    return ssh->libssh2_sftp_open_ex(sftp, path.data(), static_cast<unsigned int>(path.size()), flags, mode, type);
  });
}

void CloseHandle(LIBSSH2_SFTP_HANDLE* handle) {
  Retrying([&] { return ssh->libssh2_sftp_close_handle(handle); });
}

RV TextOf(const char* bytes, size_t length) { return MakeStringN(bytes, static_cast<int32_t>(length)); }

}  // namespace

RV SftpAuthenticateNode(Operand* operand, Operand*) {
  auto [arguments, hostText, port, userText, passwordText] =
      Arguments<STRING_RV, REF_RV, STRING_RV, STRING_RV>(operand, "sftpauthenticate");
  const std::string host(hostText);
  const std::string user(userText);
  const std::string password(passwordText);
  OWindow* window = CurrentOutputWindow();
  // An empty text means connected.
  const char* failure = TdpClientConnect(window != nullptr ? window->hwnd : 0, host.c_str(), port, 0, kConnectTries, 0);
  if (failure[0] != '\0') return MakeString(failure);
  if (ssh == nullptr) ssh = LoadSshLibrary();
  // The former session must end before session_socket changes, because the shutdown of its channel
  // may still wait on the old socket.
  EndSession();
  session_socket = TdpClientSocket();
  // The null test comes first, so a library that did not load gives this failure text and is not
  // called.
  if (ssh == nullptr || (session = ssh->libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr)) == nullptr)
    return LoginFailure("libssh2_session_init failed");
  ssh->libssh2_session_set_blocking(session, 1);
  if (Retrying([] { return ssh->libssh2_session_handshake(session, session_socket); }) != 0)
    return LoginFailure("libssh2_session_handshake failed");
  // The host key is checked before the password is sent, so a server whose key is refused does not
  // receive it.
  switch (CheckHostKey(ssh, session, host, port)) {
    case HostKeyCheck::kTrusted: break;
    case HostKeyCheck::kNoCollection: return LoginFailure("libssh2_knownhost_init failed");
    case HostKeyCheck::kNoHostKey: return LoginFailure("libssh2_session_hostkey failed");
    case HostKeyCheck::kRefused: return LoginFailure("libssh2_knownhost_check failed");
  }
  const int login = Retrying([&] {
    return ssh->libssh2_userauth_password_ex(session, user.data(), static_cast<unsigned int>(user.size()),
                                             password.data(), static_cast<unsigned int>(password.size()), nullptr);
  });
  if (login != 0 || !ssh->libssh2_userauth_authenticated(session))
    return LoginFailure("libssh2_userauth_password failed");
  sftp = Retrying([] { return ssh->libssh2_sftp_init(session); });
  if (sftp == nullptr) return LoginFailure("libssh2_sftp_init failed");
  return MakeString("");
}

RV SftpDirectoryNode(Operand* operand, Operand*) {
  const std::string folder(Argument<STRING_RV>(operand, "sftpdirectory"));
  LIBSSH2_SFTP_HANDLE* handle = Open(folder, 0, 0, LIBSSH2_SFTP_OPENDIR);
  if (handle == nullptr) return MakeString("libssh2_sftp_open_ex failed");
  RV entries = Protect(MakeTuple());
  std::string name(kEntrySize, '\0');
  std::string line(kEntrySize, '\0');
  for (;;) {
    LIBSSH2_SFTP_ATTRIBUTES attributes;
    // A positive length is that of the name; 0 marks the end of the folder; a negative one is a
    // failure, which drops the entries gathered so far.
    const int length = Retrying([&] {
      return ssh->libssh2_sftp_readdir_ex(handle, name.data(), name.size(), line.data(), line.size(), &attributes);
    });
    if (length == 0) break;
    if (length < 0) {
      CloseHandle(handle);
      Unprotect1(entries);
      return MakeString("libssh2_sftp_readdir_ex failed");
    }
    // An entry is the pair (name, long listing line). It is protected while its texts are made;
    // Pop then releases it, the last one protected, and leaves entries protected.
    RV entry = Protect(MakeTuple());
    AppendValue(entry, TextOf(name.data(), static_cast<size_t>(length)));
    AppendValue(entry, TextOf(line.data(), strnlen(line.data(), line.size())));
    AppendValue(entries, entry);
    Pop();
  }
  CloseHandle(handle);
  return Unprotect1(entries);
}

RV SftpGetNode(Operand* operand, Operand*) {
  auto [arguments, remote, requested] = Arguments<STRING_RV, REF_RV>(operand, "sftpget");
  const std::string path(remote);
  // A negative size counts as 0: the file is still opened, so a failed open is reported, but
  // nothing is read.
  const int32_t size = std::max(requested, 0);
  LIBSSH2_SFTP_HANDLE* handle = Open(path, LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE);
  if (handle == nullptr) return MakeString("libssh2_sftp_open_ex failed");
  // What the file lacks of the size stays zero bytes.
  RV contents = Protect(NewStringBlock(size));
  char* bytes = StringText(contents);
  std::memset(bytes, 0, static_cast<size_t>(size));
  // A read may give less than asked, so reading goes on until size is reached or the file ends.
  // For size 10 and a file of 4 bytes, the first read gives 4, the next 0, and the result is 4
  // bytes and 6 zero bytes.
  for (int32_t have = 0; have < size;) {
    const ssize_t got = Retrying([&] {
      return ssh->libssh2_sftp_read(handle, bytes + have, static_cast<size_t>(size - have));
    });
    if (got == 0) break;
    if (got < 0) {
      CloseHandle(handle);
      Unprotect1(contents);
      return MakeString("libssh2_sftp_read failed");
    }
    have += static_cast<int32_t>(got);
  }
  CloseHandle(handle);
  return Unprotect1(contents);
}

RV SftpPutNode(Operand* operand, Operand*) {
  auto [arguments, remote, data] = Arguments<STRING_RV, BYTE_RV>(operand, "sftpput");
  // The open creates the file or empties an existing one, so empty data leaves an empty file.
  LIBSSH2_SFTP_HANDLE* handle =
      Open(remote, LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, kNewFileMode, LIBSSH2_SFTP_OPENFILE);
  if (handle == nullptr) return MakeString("libssh2_sftp_open_ex failed");
  const char* bytes = reinterpret_cast<const char*>(data->data);
  const size_t length = static_cast<size_t>(data->length);
  for (size_t written = 0; written < length;) {
    const ssize_t went = Retrying([&] { return ssh->libssh2_sftp_write(handle, bytes + written, length - written); });
    // Zero counts as failure too, since a write that does not advance would keep the loop going.
    if (went <= 0) {
      CloseHandle(handle);
      return MakeString("libssh2_sftp_write failed");
    }
    written += static_cast<size_t>(went);
  }
  CloseHandle(handle);
  return MakeString("");
}

RV SftpRenameNode(Operand* operand, Operand*) {
  auto [arguments, from, to] = Arguments<STRING_RV, STRING_RV>(operand, "sftprename");
  // Open is not used here, so a missing log-in must be caught before sftp is passed on.
  if (sftp == nullptr) return MakeString("sftprename failed");
  const int renamed = Retrying([&] {
    return ssh->libssh2_sftp_rename_ex(sftp, from.data(), static_cast<unsigned int>(from.size()), to.data(),
                                       static_cast<unsigned int>(to.size()),
                                       LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC |
                                           LIBSSH2_SFTP_RENAME_NATIVE);
  });
  return MakeString(renamed == 0 ? "" : "sftprename failed");
}

RV SftpEndNode(Operand*, Operand*) {
  if (ssh != nullptr) EndSession();
  // The client socket is closed whether or not a session was open on it.
  TdpCloseSocket(TdpClientSocket());
  return MakeString("");
}
