// The form language's lexer: tokens from the characters of the form source reader, with the
// include directive carried out here, and the last comment kept for the compiler.
#pragma once
#include <cstdint>

#include "tarvowin/qfm/actions.h"

// The next token's code; -1 at the end of the form, 0 where two '>' are not followed by a
// third (the parse then stops as at the end).
int QfmLex();
// The value the parser keeps for the token just read: the number of an integer, a copy of
// the text of an identifier, a real or a string; 0 for the others.
QfmValue QfmTokenValue(int token);

// The text of the token just read (at most 127 characters, the rest dropped) and the value
// of the last number.
const char* QfmTokenText();
int32_t QfmIntegerValue();

// Whether a newline now goes on with the statement (1) or ends it (0).
void SetQfmContinuation(int32_t flag);
// The text of the last comment (without its backslash) as the description of an
// identifier: a lasting copy, or "" when there is none. The comment is then gone.
const char* TakePendingComment();
void ClearPendingComment();
