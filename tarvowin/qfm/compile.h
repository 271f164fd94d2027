// Compiling the form file: the source reader, the lexer and the parser together, and what
// the compile reports to its caller once the whole form is read.
#pragma once

#include "tarvowin/qfm/identifiers.h"

// What the caller is told after the form: first the list of document scripts is asked
// for, then every document and record of the root tree is handed over in name order.
// A listener left null is not called.
struct FormListeners {
  void (*documentScripts)() = nullptr;
  void (*document)(const QfmIdentifier* document) = nullptr;
  void (*record)(const QfmIdentifier* record) = nullptr;
};
void SetFormListeners(const FormListeners& listeners);
// Tells the listeners about the compiled form.
void ReportCompiledForm();

// Scope depth, offset counter and key flag back to 0, and every state's defaults.
void ResetCompiler();
// The parse of the form whose source is open: 0 when the form was accepted. Every error
// ends the client.
int QfmParse();
// Reads the form file (named as the server knows it) with its includes and compiles it.
void CompileForm(const char* formName);
