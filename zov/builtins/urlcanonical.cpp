// The URL canonicaliser behind urlcanonicalize. Only the part before the first '?' or '#'
// changes: the query and fragment stay exactly as written, trailing white space included.
#include "zov/builtins/urlcanonical.h"

#include <cstdio>
#include <vector>

#include "zov/core/eval.h"
#include "zov/core/execerror.h"

namespace {

// Counts a terminating byte, so the longest result that passes is 2084 characters.
constexpr size_t kResultBufferSize = 2085;

// -1 marks a character that is no hex digit; Decoded tests for it before doing arithmetic on the
// result.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and is not decoded again. A '%' without two
// hex digits after it is copied as it stands.
std::string Decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// '%' is not in the set, so escapes already in the URL are not escaped a second time. Every byte
// of a multi-byte UTF-8 character is 0x80 or above and counts as unsafe.
bool IsUnsafe(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  for (char unsafe : std::string_view("\"<>\\^`{|}"))
    if (c == static_cast<unsigned char>(unsafe)) return true;
  return false;
}

std::string Escaped(std::string_view text) {
  std::string out;
  char escape[4];
  for (char c : text) {
    if (!IsUnsafe(static_cast<unsigned char>(c))) {
      out += c;
      continue;
    }
    // The cast keeps a byte above 0x7F from being sign-extended into more than two digits, which
    // would not fit the four-byte buffer.
    snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
    out += escape;
  }
  return out;
}

// The path without "." and ".." segments; ".." never climbs above the root.
std::string WithoutDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  bool endsInDirectory = false;
  // The bound is inclusive so that a trailing '/' yields a last empty segment: "/a/" keeps "a" and
  // "", which join back to "/a/".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    endsInDirectory = segment == "." || segment == "..";
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (segment != ".") {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = path.empty() || path[0] != '/' ? "" : "/";
  for (size_t i = 0; i < kept.size(); i++) out += (i > 0 ? "/" : "") + std::string(kept[i]);
  // A final dot segment names a directory: "/a/b/.." gives "/a/". With nothing kept, "/.." is
  // already "/" and must not gain a second slash.
  if (endsInDirectory && !kept.empty()) out += '/';
  return out;
}

// scheme://authority stays; the path after it loses its dot segments.
std::string WithCanonicalPath(const std::string& head) {
  size_t schemeEnd = head.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return head;
  size_t pathStart = head.find('/', schemeEnd + 3);
  if (pathStart == std::string::npos) return head;
  return head.substr(0, pathStart) + WithoutDotSegments(std::string_view(head).substr(pathStart));
}

}  // namespace

// Splits off the query and fragment, works on the head alone, then joins the two. On false,
// *canonical is left untouched.
bool CanonicalizeUrl(std::string_view url, bool decode, std::string* canonical) {
  size_t split = url.find_first_of("?#");
  std::string_view tail = split == std::string_view::npos ? std::string_view() : url.substr(split);
  std::string head(url.substr(0, split == std::string_view::npos ? url.size() : split));
  // Decoding comes before the dot segments are removed, so "%2E%2E" acts as "..".
  if (decode) head = Decoded(head);
  if (tail.empty())
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\r' || head.back() == '\n'))
      head.pop_back();
  head = WithCanonicalPath(head);
  // Escaping comes after the trim, or a trailing space would stay as "%20".
  if (!decode) head = Escaped(head);
  std::string result = head + std::string(tail);
  if (result.size() >= kResultBufferSize) return false;
  *canonical = result;
  return true;
}

RV UrlCanonicalizeNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  // The order is tested first, so the items are looked at only in a tuple of two.
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2 ||
      (ItemValue(v, 0)->type != STRING_RV && ItemValue(v, 0)->type != UNDEF_RV) ||
      ItemValue(v, 1)->type != REF_RV)
    ExecError("%s line %d, urlcanonicalize requires tuple (string, ref)", operand->file, operand->line);
  // An undefined URL and a result that is too long both answer "". A flag of 0 decodes, any other
  // integer escapes.
  RV url = ItemValue(v, 0);
  std::string canonical;
  if (url->type == UNDEF_RV ||
      !CanonicalizeUrl(std::string_view(StringText(url), static_cast<size_t>(StringLength(url))),
                       IntegerOf(ItemValue(v, 1)) == 0, &canonical))
    return MakeString("");
  return MakeStringN(canonical.data(), static_cast<int32_t>(canonical.size()));
}
