// Content-less answers, one table row per status.
#include "Selvok/answers.h"

#include <string>
#include <string_view>

namespace {

// Looks up the status line for a numeric code in a fixed table, completes it to an answer without
// content and writes it to the client in one call.
struct StatusRow {
  int status;
  std::string_view line;
};

constexpr StatusRow kStatusLines[] = {
    {400, "HTTP/1.1 400 Bad Request\r\n"},
    {404, "HTTP/1.1 404 Not Found\r\n"},
    {413, "HTTP/1.1 413 Content Too Large\r\n"},
    {414, "HTTP/1.1 414 URI Too Long\r\n"},
    {431, "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
    {500, "HTTP/1.1 500 Internal Server Error\r\n"},
    {504, "HTTP/1.1 504 Gateway Timeout\r\n"},
};

}  // namespace

bool SendStatus(TlsConnection& tls, int status) {
  for (const StatusRow& row : kStatusLines) {
    if (row.status != status) continue;
    const std::string answer = std::string(row.line) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return tls.Write(answer.data(), answer.size());
  }
  // A status without a row sends nothing and reports false, just as a failed write does.
  return false;
}
