// A connection's one request: read across TLS records within the limits, checked, then
// answered from a file, handed to a script through the "headers" and "content" blocks, or
// refused with a status.
#include "Selvok/connection.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Selvok/answers.h"
#include "Selvok/dynamic.h"
#include "Selvok/log.h"
#include "Selvok/request.h"
#include "Selvok/sharedblocks.h"
#include "Selvok/staticfiles.h"
#include "Selvok/tls.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";

uint32_t NextAfter(uint32_t number) { return number == 999999 ? 1 : number + 1; }

enum class HeadRead { kComplete, kTooLarge, kNone };

// Reads until the blank line that ends the headers; `headEnd` is where it begins.
HeadRead ReadHead(TlsConnection& tls, std::string* received, size_t* headEnd) {
  char buffer[16384];
  for (;;) {
    const size_t searchFrom = received->size() < 3 ? 0 : received->size() - 3;
    const int got = tls.Read(buffer, sizeof buffer);
    if (got <= 0) return HeadRead::kNone;
    received->append(buffer, static_cast<size_t>(got));
    const size_t blank = received->find(kBlankLine, searchFrom);
    if (blank != std::string::npos) {
      *headEnd = blank;
      return blank + kBlankLine.size() > kMostHeaderBytes ? HeadRead::kTooLarge : HeadRead::kComplete;
    }
    if (received->size() >= kMostHeaderBytes) return HeadRead::kTooLarge;
  }
}

// Whether a block that could not be made is held by another server on the desktop: the
// script would read that server's request, so this one must not run.
bool HeldElsewhere() { return platform::GetLastError() == platform::kErrorAlreadyExists; }

// The request text up to and including its blank line, then a NUL, in "headers%06d". A
// block that cannot be made is left out; false when its name is held elsewhere.
bool PublishHeaders(ReleaseList& blocks, uint32_t number, std::string_view head) {
  const std::string name = SharedBlockName("headers", number);
  platform::SharedMemory* block = CreateSharedBlock(blocks, name, static_cast<uint32_t>(head.size() + 1));
  if (block == nullptr) {
    Log(name + " null shared");
    return !HeldElsewhere();
  }
  std::memcpy(block->data(), head.data(), head.size());
  return true;
}

// Reads the rest of a body of `length` bytes, `already` of them in, into `into` from byte
// `already` on, or drops it when into is null; a client that closes early ends it there.
// The bytes the body has, or -1 when the connection passed a limit.
int64_t ReadBody(TlsConnection& tls, int64_t length, int64_t already, uint8_t* into) {
  char dropped[16384];
  while (already < length) {
    const int most = static_cast<int>(std::min<int64_t>(into ? INT32_MAX : sizeof dropped, length - already));
    const int got = tls.Read(into ? reinterpret_cast<char*>(into) + already : dropped, most);
    if (got <= 0) return tls.Expired() ? -1 : already;
    already += got;
  }
  return already;
}

// The body. For a script (blocks given) it goes into "content%06d": its length, then its
// bytes; an empty body gets no block, and a block that cannot be made leaves the body out.
// For a file it is read and dropped. False when the connection passed a limit, or the
// block's name is held elsewhere.
bool ReceiveBody(TlsConnection& tls, ReleaseList* blocks, uint32_t number, std::string_view arrived, int64_t length) {
  const size_t first = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(arrived.size()), length));
  platform::SharedMemory* block = nullptr;
  if (blocks != nullptr && length > 0) {
    block = CreateSharedBlock(*blocks, SharedBlockName("content", number), static_cast<uint32_t>(length + 4));
    if (block == nullptr && HeldElsewhere()) return false;
  }
  uint8_t* body = block == nullptr ? nullptr : block->data() + 4;
  if (body != nullptr) std::memcpy(body, arrived.data(), first);
  const int64_t got = ReadBody(tls, length, static_cast<int64_t>(first), body);
  if (got < 0) return false;
  if (block == nullptr) return true;
  if (got == 0) {
    blocks->pop_back();
    return true;
  }
  platform::bytes::PutU32(block->data(), static_cast<uint32_t>(got));
  return true;
}

void LogRequest(const RequestLine& line) { Log("Request: " + line.method + " " + line.url); }

// Answers a request that breaks a limit, and lets the client finish sending before the close.
void Refuse(TlsConnection& tls, int status) {
  if (SendStatus(tls, status)) tls.Linger();
}

void ServeRequest(Server& server, TlsConnection& tls, uint32_t number) {
  std::string received;
  size_t headEnd = 0;
  switch (ReadHead(tls, &received, &headEnd)) {
    case HeadRead::kNone: return;
    case HeadRead::kTooLarge: return Refuse(tls, 431);
    case HeadRead::kComplete: break;
  }
  const size_t bodyStart = headEnd + kBlankLine.size();
  const HeaderList headers = ParseHeaders(std::string_view(received).substr(0, headEnd));

  RequestLine line;
  switch (ReadRequestLine(headers.front().name, &line)) {
    case LineVerdict::kNoUrl: return;
    case LineVerdict::kTooLong: return Refuse(tls, 414);
    case LineVerdict::kRead: break;
  }
  const std::string extension = ExtensionOf(line.url);
  const bool dynamic = IsDynamic(line.url, extension);
  const int64_t mostBody = dynamic ? std::min(server.settings.mostContentLength, kMostScriptBody)
                                   : server.settings.mostContentLength;
  int64_t contentLength = 0;
  switch (ReadContentLength(headers, mostBody, &contentLength)) {
    case LengthVerdict::kMalformed: return Refuse(tls, 400);
    case LengthVerdict::kTooLarge: return Refuse(tls, 413);
    case LengthVerdict::kRead: break;
  }
  const std::string_view host = HeaderValue(headers, "Host");
  // A request that must not reach a script ends here, unanswered.
  if (dynamic && !MayRunScript(line, host)) return LogRequest(line);
  // The blocks a script reads stay until the connection ends.
  ReleaseList blocks;
  if (dynamic && !PublishHeaders(blocks, number, std::string_view(received).substr(0, bodyStart))) return;
  const std::string_view arrived = std::string_view(received).substr(bodyStart);
  if (!ReceiveBody(tls, dynamic ? &blocks : nullptr, number, arrived, contentLength)) return;
  tls.RequestComplete();
  LogRequest(line);
  if (dynamic) return RunDynamicRequest(server, tls, line, extension, host, number);
  ServeStaticFile(tls, server.workingFolder, server.companyId, line.url, extension);
}

}  // namespace

uint32_t RequestCounter::Next() {
  std::lock_guard<std::mutex> hold(lock_);
  const uint32_t number = next_;
  next_ = NextAfter(next_);
  return number;
}

uint32_t ServeSocket(Server& server, platform::Socket socket) {
  const uint32_t number = server.counter.Next();
  {
    TlsConnection tls(server.tls, socket, {std::chrono::seconds(server.settings.idleSeconds),
                                           std::chrono::seconds(server.settings.requestSeconds)});
    if (!tls.Accept()) return 0;
    ServeRequest(server, tls, number);
  }
  Log("ServeSocket done");
  return 0;
}
