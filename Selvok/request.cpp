// Reading the parts of a request: header lines, the request line, Content-Length, and the
// extension rule that sends a request to a file or to a script.
#include "Selvok/request.h"

#include <algorithm>
#include <cctype>

namespace {

// Turns the raw text of a request head into the pieces the server decides on. ParseHeaders splits
// it into lines; the first goes to ReadRequestLine for method, URL and query, while
// ReadContentLength and HeaderValue look headers up by name. The decoded URL then yields the
// extension, and IsDynamic weighs both to pick script or file. No function here keeps state, and a
// found header or value refers into the caller's list, which must outlive it.
std::string DecodeBlanks(std::string_view url) {
  std::string decoded;
  decoded.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    if (url.substr(i, 3) == "%20") {
      decoded += ' ';
      i += 2;
    } else {
      decoded += url[i];
    }
  }
  return decoded;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

HeaderList ParseHeaders(std::string_view head) {
  HeaderList headers;
  size_t start = 0;
  // With "<=" even an empty head yields one entry, so a caller may take front() unchecked. After
  // the last line start is size + 1, which ends the loop.
  while (start <= head.size()) {
    size_t end = head.find('\r', start);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(start, end - start);
    const size_t colon = line.find(':');
    Header header;
    header.name = std::string(line.substr(0, colon));
    if (colon != std::string_view::npos) {
      const size_t value = line.find_first_not_of(' ', colon + 1);
      if (value != std::string_view::npos) header.value = std::string(line.substr(value));
    }
    headers.push_back(std::move(header));
    start = end + 1;
    if (start < head.size() && head[start] == '\n') ++start;
  }
  return headers;
}

const Header* FindHeader(const HeaderList& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (EqualIgnoringCase(header.name, name)) return &header;
  }
  return nullptr;
}

std::string_view HeaderValue(const HeaderList& headers, std::string_view name) {
  const Header* header = FindHeader(headers, name);
  return header == nullptr ? std::string_view() : std::string_view(header->value);
}

LineVerdict ReadRequestLine(std::string_view line, RequestLine* request) {
  if (line.size() > kMostRequestLine) return LineVerdict::kTooLong;
  const size_t methodEnd = line.find(' ');
  if (methodEnd == std::string_view::npos) return LineVerdict::kNoUrl;
  request->method = std::string(line.substr(0, methodEnd));
  const size_t urlStart = methodEnd + 1;
  // Without a second blank find gives npos, and the URL runs to the end of the line.
  const size_t urlEnd = std::min(line.find(' ', urlStart), line.size());
  const std::string_view url = line.substr(urlStart, urlEnd - urlStart);
  if (url.empty()) return LineVerdict::kNoUrl;
  // Measured before decoding, so each "%20" counts as three characters here.
  if (url.size() >= kUrlLimit) return LineVerdict::kTooLong;
  std::string decoded = DecodeBlanks(url);
  // Splitting follows decoding: "/a%20b?x=1" becomes url "/a b" and query "?x=1".
  const size_t question = decoded.find('?');
  request->query = question == std::string::npos ? std::string() : decoded.substr(question);
  decoded.resize(std::min(question, decoded.size()));
  request->url = decoded == "/" ? "/home.solenne" : decoded;
  return LineVerdict::kRead;
}

LengthVerdict ReadContentLength(const HeaderList& headers, int64_t most, int64_t* length) {
  *length = 0;
  const Header* header = FindHeader(headers, "Content-Length");
  if (header == nullptr) return LengthVerdict::kRead;
  std::string_view text = header->value;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // A header that is present but blank is malformed, whereas an absent one means length 0.
  if (text.empty()) return LengthVerdict::kMalformed;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return LengthVerdict::kMalformed;
    // Checking before each multiplication keeps value within 10 * most + 9. With most 100, "10000"
    // stops at its fifth digit, while "1000" is caught by the check after the loop.
    if (value > most) return LengthVerdict::kTooLarge;
    value = value * 10 + (c - '0');
  }
  if (value > most) return LengthVerdict::kTooLarge;
  *length = value;
  return LengthVerdict::kRead;
}

std::string ExtensionOf(std::string_view url) {
  const size_t dot = url.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(url.substr(dot));
}

bool IsScriptExtension(std::string_view extension) {
  static constexpr std::string_view kScriptExtensions[] = {".zov", ".solenne", ".asp", ".report", ".productimage"};
  return std::any_of(std::begin(kScriptExtensions), std::end(kScriptExtensions),
                     [&](std::string_view script) { return EqualIgnoringCase(extension, script); });
}

bool IsDynamic(std::string_view url, std::string_view extension) {
  return extension.empty() || url.starts_with("/cache_") || IsScriptExtension(extension);
}

bool HasParentSegment(std::string_view url) {
  size_t start = 0;
  // Whole segments are compared, the last one included: "/a/.." is caught, "/a..b" is not.
  while (start <= url.size()) {
    size_t end = start;
    while (end < url.size() && !IsSeparator(url[end])) ++end;
    if (url.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}
