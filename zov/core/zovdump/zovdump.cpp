// zovdump: compiles a Zov script and prints its program tree as one line of text, for
// developers and tests. Compile errors end it as they end the interpreter.
#include <cstdio>

#include "zov/core/compile.h"
#include "zov/core/zovdump/treedump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: zovdump SCRIPT\n");
    return 2;
  }
  ExprNode* root = CompileScript(argv[1]);
  printf("%s\n", DumpTree(root).c_str());
  return 0;
}
