// The compile of one script.
#include "zov/core/compile.h"

#include "zov/core/actions.h"
#include "zov/core/grammar.hpp"
#include "zov/core/heap.h"
#include "zov/core/lexer.h"
#include "zov/core/source.h"

// Flag, root and lexer are reset before the source opens, so nothing from an earlier compile
// reaches this parse.
ExprNode* CompileScript(const char* scriptName) {
  SetCompiling(true);
  SetProgramRoot(nullptr);
  ResetLexer();
  OpenSource(scriptName);
  yy::ZovParser().parse();
  CloseAllSources();
  SetCompiling(false);
  return ProgramRoot();
}
