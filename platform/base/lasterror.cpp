// Thread-local last error and the errno translation tables.
#include "platform/base/lasterror.h"

#include <cerrno>
#include <cstddef>

namespace platform {

namespace {
// One value per thread, so a failure on one thread can't overwrite the code another is about to
// read.
thread_local uint32_t last_error = kErrorSuccess;

struct ErrnoMapping {
  int err;
  uint32_t code;
};

constexpr ErrnoMapping kFileErrors[] = {
    {0, kErrorSuccess},
    {EPERM, kErrorAccessDenied},
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},
    {EROFS, kErrorWriteProtect},
    {EEXIST, kErrorFileExists},
    {EISDIR, kErrorAccessDenied},
    {ENOTEMPTY, kErrorDirNotEmpty},
    {EBUSY, kErrorBusy},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EBADF, kErrorInvalidHandle},
    {ENOMEM, kErrorNotEnoughMemory},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {EINVAL, kErrorInvalidParameter},
    {ENAMETOOLONG, kErrorFilenameExcedRange},
    {ELOOP, kErrorBadPathname},
    {EXDEV, 17 /* ERROR_NOT_SAME_DEVICE */},
    {EAGAIN, kErrorLockViolation},
    {EPIPE, kErrorBrokenPipe},
    {ETIMEDOUT, kErrorTimeout},
    {ENOSYS, kErrorCallNotImplemented},
    {EOPNOTSUPP, kErrorNotSupported},
    {EINTR, kErrorOperationAborted},
};

// Kept apart from kFileErrors because the same errno needs a different number for a socket: EBADF
// is 6 there and 10009 here, EPIPE 109 there and 10054 here. Several errnos may share one code, so
// the mapping can't be reversed.
constexpr ErrnoMapping kSocketErrors[] = {
    {0, kErrorSuccess},
    {EINTR, kWsaEintr},
    {EBADF, kWsaEbadf},
    {EACCES, kWsaEacces},
    {EPERM, kWsaEacces},
    {EFAULT, kWsaEfault},
    {EINVAL, kWsaEinval},
    {EMFILE, kWsaEmfile},
    {ENFILE, kWsaEmfile},
    {EWOULDBLOCK, kWsaEwouldblock},
    {EINPROGRESS, kWsaEinprogress},
    {EALREADY, kWsaEalready},
    {ENOTSOCK, kWsaEnotsock},
    {EMSGSIZE, kWsaEmsgsize},
    {EAFNOSUPPORT, kWsaEafnosupport},
    {EADDRINUSE, kWsaEaddrinuse},
    {EADDRNOTAVAIL, kWsaEaddrnotavail},
    {ENETDOWN, kWsaEnetdown},
    {ENETUNREACH, kWsaEnetunreach},
    {ECONNABORTED, kWsaEconnaborted},
    {ECONNRESET, kWsaEconnreset},
    {EPIPE, kWsaEconnreset},
    {ENOBUFS, kWsaEnobufs},
    {ENOMEM, kWsaEnobufs},
    {EISCONN, kWsaEisconn},
    {ENOTCONN, kWsaEnotconn},
    {ESHUTDOWN, kWsaEshutdown},
    {ETIMEDOUT, kWsaEtimedout},
    {ECONNREFUSED, kWsaEconnrefused},
    {EHOSTUNREACH, kWsaEhostunreach},
    {EHOSTDOWN, kWsaEhostunreach},
};

// The array is taken by reference so that N is deduced and a table can grow without a separate
// count. The scan is linear and the first matching row wins, so a later duplicate of an errno
// would have no effect.
template <std::size_t N>
uint32_t Lookup(const ErrnoMapping (&table)[N], int err, uint32_t otherwise) {
  for (const ErrnoMapping& m : table)
    if (m.err == err) return m.code;
  return otherwise;
}
}  // namespace

uint32_t GetLastError() { return last_error; }
void SetLastError(uint32_t code) { last_error = code; }

// An errno without a row, such as EIO, becomes kErrorInvalidFunction.
uint32_t FileErrorFromErrno(int err) { return Lookup(kFileErrors, err, kErrorInvalidFunction); }
// The fallback equals the code for a real EINVAL, so callers can't tell the two apart.
uint32_t SocketErrorFromErrno(int err) { return Lookup(kSocketErrors, err, kWsaEinval); }

// The errno comes in as an argument, so a caller can save it before cleanup calls change it.
// Passing 0 stores kErrorSuccess and so clears the previous error.
uint32_t SetLastFileError(int err) {
  last_error = FileErrorFromErrno(err);
  return last_error;
}

uint32_t SetLastSocketError(int err) {
  last_error = SocketErrorFromErrno(err);
  return last_error;
}

}  // namespace platform
