// A connection's one request: read across TLS records within the limits, checked, then
// answered from a file, published in the "headers" block for a script, or refused with a status.
#include "Selvok/connection.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Selvok/answers.h"
#include "Selvok/log.h"
#include "Selvok/request.h"
#include "Selvok/sharedblocks.h"
#include "Selvok/staticfiles.h"
#include "Selvok/tls.h"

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

// The request text up to and including its blank line, then a NUL, in "headers%06d".
void PublishHeaders(ReleaseList& blocks, uint32_t number, std::string_view head) {
  const std::string name = SharedBlockName("headers", number);
  platform::SharedMemory* block = CreateSharedBlock(blocks, name, static_cast<uint32_t>(head.size() + 1));
  if (block == nullptr) {
    Log(name + " null shared");
    return;
  }
  std::memcpy(block->data(), head.data(), head.size());
}

// Reads and drops the rest of a body of `length` bytes, `already` of them in; a client that
// closes early ends it there. False when the connection passed a limit.
bool DrainBody(TlsConnection& tls, int64_t length, int64_t already) {
  char buffer[16384];
  while (already < length) {
    const int got = tls.Read(buffer, static_cast<int>(std::min<int64_t>(sizeof buffer, length - already)));
    if (got <= 0) return !tls.Expired();
    already += got;
  }
  return true;
}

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
  int64_t contentLength = 0;
  switch (ReadContentLength(headers, server.settings.mostContentLength, &contentLength)) {
    case LengthVerdict::kMalformed: return Refuse(tls, 400);
    case LengthVerdict::kTooLarge: return Refuse(tls, 413);
    case LengthVerdict::kRead: break;
  }
  const std::string extension = ExtensionOf(line.url);
  const bool dynamic = IsDynamic(line.url, extension);
  // The headers are published for the script that answers a dynamic request; nothing
  // reads them for a file.
  ReleaseList blocks;
  if (dynamic) PublishHeaders(blocks, number, std::string_view(received).substr(0, bodyStart));
  const size_t arrived = received.size() - bodyStart;
  if (!DrainBody(tls, contentLength, static_cast<int64_t>(arrived))) return;
  tls.RequestComplete();
  Log("Request: " + line.method + " " + line.url);
  // A dynamic request is answered by a Zov script; selvok runs none, so it gets no answer.
  if (dynamic) return;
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
