// Character entities: unamp decodes the named entities the suite's pages use and decimal
// ones ('?' for any other name); ampup writes quotes, '&', '<', '>' and every byte of 128
// and above as entities, so the text is safe inside markup and attribute values.
#include "zov/builtins/entities.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "zov/builtins/reader_input.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"

namespace {

constexpr size_t kEntityNameLimit = 11;

// Only the two spellings match, all lower or all upper case; "Lt" is an unknown name and decodes
// to '?'.
struct NamedEntity {
  const char* lower;
  const char* upper;
  char character;
};

// nbsp decodes to an ordinary blank, so ampup does not turn it back into an entity.
constexpr NamedEntity kNamedEntities[] = {
    {"lt", "LT", '<'},     {"gt", "GT", '>'},     {"amp", "AMP", '&'},           {"apos", "APOS", '\''},
    {"nbsp", "NBSP", ' '}, {"reg", "REG", '\xAE'}, {"quot", "QUOT", '"'},
};

char EntityCharacter(const std::string& name) {
  // Only the low eight bits of the number are kept: "#233" gives the byte 0xE9, and "#300" gives
  // 44, a comma.
  if (!name.empty() && name[0] == '#') return static_cast<char>(static_cast<uint8_t>(std::strtoll(name.c_str() + 1, nullptr, 10)));
  for (const NamedEntity& entity : kNamedEntities)
    if (name == entity.lower || name == entity.upper) return entity.character;
  return '?';
}

std::string_view TextArgument(Operand* operand, const char* keyword) {
  return Argument<STRING_RV>(operand, keyword);
}

}  // namespace

RV UnampNode(Operand* operand, Operand*) {
  std::string result;
  LimitedText name(kEntityNameLimit);
  // From '&' on, characters collect as a name until ';', even blanks or another '&'. So "a & b; c"
  // becomes "a ? c", and a name still open at the end of the text adds nothing to the result.
  bool in_entity = false;
  for (char c : TextArgument(operand, "unamp")) {
    if (!in_entity) {
      if (c == '&') {
        in_entity = true;
        name.Clear();
      } else {
        result += c;
      }
    } else if (c == ';') {
      result += EntityCharacter(name.Text());
      in_entity = false;
    } else {
      name.Add(c);
    }
  }
  return StringValue(result);
}

RV AmpupNode(Operand* operand, Operand*) {
  std::string result;
  for (char c : TextArgument(operand, "ampup")) {
    // Plain char may be signed, which would make bytes from 128 up negative and let them miss the
    // test below.
    auto byte = static_cast<unsigned char>(c);
    // Each input character is looked at once and output is not scanned again, so text that already
    // holds "&lt;" comes out as "&amp;lt;".
    if (c == '"') {
      result += "&quot;";
    } else if (c == '&') {
      result += "&amp;";
    } else if (c == '<') {
      result += "&lt;";
    } else if (c == '>') {
      result += "&gt;";
    } else if (byte >= 128) {
      // The longest entity, "&#255;", takes six characters and the terminator, so eight bytes are
      // enough.
      char entity[8];
      std::snprintf(entity, sizeof entity, "&#%03u;", byte);
      result += entity;
    } else {
      result += c;
    }
  }
  return StringValue(result);
}
