// The one compile of the form file.
#include "tarvowin/qfm/compile.h"

#include "tarvowin/qfm/formtree.h"
#include "tarvowin/qfm/grammar.hpp"
#include "tarvowin/qfm/recordlayout.h"
#include "tarvowin/qfm/scopes.h"
#include "tarvowin/qfm/source.h"

namespace {

// Compiles a form by clearing the compiler state, opening the source and running the parser, whose
// action 0 calls ReportCompiledForm to hand the result to the listeners set here.
FormListeners listeners;

}  // namespace

void SetFormListeners(const FormListeners& formListeners) { listeners = formListeners; }

// Any listener may be null and is then skipped; documents and records arrive in one walk of the
// root tree.
void ReportCompiledForm() {
  if (listeners.documentScripts != nullptr) listeners.documentScripts();
  ScopeTree(0).Walk([](QfmIdentifier* identifier) {
    if (identifier->kind == t_doc && listeners.document != nullptr) listeners.document(identifier);
    if (identifier->kind == t_rec && listeners.record != nullptr) listeners.record(identifier);
  });
}

void ResetCompiler() {
  ResetScopes();
  ResetRecordLayout();
  ResetStateTables();
}

int QfmParse() { return yy::QfmParser().parse(); }

void CompileForm(const char* formName) {
  ResetCompiler();
  BeginFormSource(formName);
  QfmParse();
}
