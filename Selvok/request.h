// One HTTP request as selvok reads it: the header list, the request line, the URL with its
// query, the extension that decides between a static file and a script, and the limits a
// request must keep.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The longest header section accepted, up to and including its blank line.
constexpr size_t kMostHeaderBytes = 64 * 1024;
// The request line is used up to this many characters, and the URL must be shorter than
// kUrlLimit; a longer one is refused rather than cut.
constexpr size_t kMostRequestLine = 10239;
constexpr size_t kUrlLimit = 2047;

struct Header {
  std::string name;
  std::string value;
};
// In request order; the first holds the request line as its name.
using HeaderList = std::vector<Header>;

// The header section (the text before its "\r\n\r\n") as lines: the name is the text up to
// the first ":" (the whole line when there is none), the value what follows it without
// leading blanks.
HeaderList ParseHeaders(std::string_view head);

// The first header named name, names compared without regard to case; null when none.
const Header* FindHeader(const HeaderList& headers, std::string_view name);
// The value of the first header named name, names compared without regard to case; "" when
// there is none.
std::string_view HeaderValue(const HeaderList& headers, std::string_view name);

struct RequestLine {
  std::string method;
  std::string url;    // "%20" decoded, without the query; "/" becomes "/home.solenne"
  std::string query;  // from the first "?" on, "?" included; empty when there is none
};

enum class LineVerdict { kRead, kNoUrl, kTooLong };
// Splits the request line at its blanks and decodes the URL.
LineVerdict ReadRequestLine(std::string_view line, RequestLine* request);

enum class LengthVerdict { kRead, kMalformed, kTooLarge };
// Content-Length (0 when the header is absent): decimal digits only, at most most bytes.
LengthVerdict ReadContentLength(const HeaderList& headers, int64_t most, int64_t* length);

// The URL's text from its first "."; empty when it has none.
std::string ExtensionOf(std::string_view url);

// ".zov", ".solenne", ".asp", ".report" or ".productimage", in any case.
bool IsScriptExtension(std::string_view extension);

// A request for a script rather than a file: no extension, a script extension, or a URL
// that begins with "/cache_".
bool IsDynamic(std::string_view url, std::string_view extension);

// Whether a "/" or "\" separated segment of the URL is "..".
bool HasParentSegment(std::string_view url);

// Case-insensitive comparison of ASCII texts.
bool EqualIgnoringCase(std::string_view a, std::string_view b);
