// TLS connections of scripts: `secure` makes a client connection on a connected socket,
// `certify` answers a client's handshake on an accepted one. Both give an ssl value, which the
// socket builtins read and write through the routines below and `close` ends.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

RV SecureNode(Operand* operand, Operand*);
RV CertifyNode(Operand* operand, Operand*);

// How one read or write of an ssl value went: bytes moved, the peer closed (or the value was
// closed), the connection needs more data than the socket holds now, or it failed.
enum class TlsOutcome { kDone, kClosed, kWantsMore, kFailed };
struct TlsTransfer {
  int32_t result;  // the library's result: the count moved, or 0 or below
  TlsOutcome outcome;
};
// One read of at most length bytes. With waitForData, a read that wants more data waits on the
// socket and reads again.
TlsTransfer TlsRead(RV ssl, void* bytes, int32_t length, bool waitForData);
// One write of all length bytes.
TlsTransfer TlsWrite(RV ssl, const void* bytes, int32_t length);
// The library's text for the last failed read or write.
const char* TlsFailureText();
// Tells the peer the connection ends, frees the TLS session and closes its socket; nothing
// for a value closed already.
void CloseTls(RV ssl);
