// URL canonicalisation: dot segments removed from the path, escapes decoded or unsafe
// characters escaped, the query and fragment kept as written.
#pragma once
#include <string>
#include <string_view>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// decode: %XX escapes before the query become their characters and nothing is escaped;
// otherwise unsafe characters before the query are escaped. False when the result does not
// fit the 2085-byte buffer that callers give it.
bool CanonicalizeUrl(std::string_view url, bool decode, std::string* canonical);

RV UrlCanonicalizeNode(Operand* operand, Operand*);
