// Compiling the form file: the source reader, the lexer and the parser together.
#pragma once

// The parse of the form whose source is open: 0 when the form was accepted. Every error
// ends the client.
int QfmParse();
// Reads the form file (named as the server knows it) with its includes and compiles it.
void CompileForm(const char* formName);
