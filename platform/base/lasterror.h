// The calling thread's last error, in Windows numbering, as every call of the layer sets it.
#pragma once
#include <cstdint>

namespace platform {

// Windows error numbers that the layer itself hands out.
enum : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidData = 13,
  kErrorOutOfMemory = 14,
  kErrorNotSameDevice = 17,
  kErrorNoMoreFiles = 18,
  kErrorWriteProtect = 19,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorBadNetpath = 53,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorNegativeSeek = 131,
  kErrorInvalidName = 123,
  kErrorDirNotEmpty = 145,
  kErrorBadExeFormat = 193,
  kErrorEnvvarNotFound = 203,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorFilenameExcedRange = 206,
  kErrorMoreData = 234,
  kWaitTimeout = 258,
  kErrorNoMoreItems = 259,
  kErrorDirectory = 267,
  kErrorNotOwner = 288,
  kErrorOperationAborted = 995,
  kErrorIoPending = 997,
  kErrorNoAccess = 998,
  kErrorCallNotImplemented = 120,
  kErrorBadPathname = 161,
  kErrorTimeout = 1460,
  kWsaEintr = 10004,
  kWsaEbadf = 10009,
  kWsaEacces = 10013,
  kWsaEfault = 10014,
  kWsaEinval = 10022,
  kWsaEmfile = 10024,
  kWsaEwouldblock = 10035,
  kWsaEinprogress = 10036,
  kWsaEalready = 10037,
  kWsaEnotsock = 10038,
  kWsaEmsgsize = 10040,
  kWsaEafnosupport = 10047,
  kWsaEaddrinuse = 10048,
  kWsaEaddrnotavail = 10049,
  kWsaEnetdown = 10050,
  kWsaEnetunreach = 10051,
  kWsaEconnaborted = 10053,
  kWsaEconnreset = 10054,
  kWsaEnobufs = 10055,
  kWsaEisconn = 10056,
  kWsaEnotconn = 10057,
  kWsaEshutdown = 10058,
  kWsaEtimedout = 10060,
  kWsaEconnrefused = 10061,
  kWsaEhostunreach = 10065,
  kWsaTypeNotFound = 10109,
  kWsaHostNotFound = 11001,
  kWsaTryAgain = 11002,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

uint32_t GetLastError();
void SetLastError(uint32_t code);

// The Windows number of a failed file or process call's errno. ENOENT maps to 2 (file not
// found); a caller that knows the folder is missing uses kErrorPathNotFound itself.
uint32_t FileErrorFromErrno(int err);
// The WinSock number of a failed socket call's errno.
uint32_t SocketErrorFromErrno(int err);

// Set the last error from errno for a file call / a socket call; return the code set.
uint32_t SetLastFileError(int err);
uint32_t SetLastSocketError(int err);

}  // namespace platform
