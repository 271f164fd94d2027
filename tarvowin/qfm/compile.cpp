// The one compile of the form file.
#include "tarvowin/qfm/compile.h"

#include "tarvowin/qfm/grammar.hpp"
#include "tarvowin/qfm/source.h"

int QfmParse() { return yy::QfmParser().parse(); }

void CompileForm(const char* formName) {
  BeginFormSource(formName);
  QfmParse();
}
