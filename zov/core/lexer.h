// The lexer: turns the characters of the source stack into the parser's tokens, and
// carries out the include and define directives itself.
#pragma once
#include "zov/core/grammar.hpp"

using TokenValue = yy::ZovParser::semantic_type;
using Token = yy::ZovParser::token;

// The next token's code (0 at the end of the script), its value and where it ended.
int ScanToken(TokenValue* value, SourcePlace* place);
// Forgets the look-ahead character, before a new script is read.
void ResetLexer();
