// A program the tests start: an action number the grammar does not have reaches the
// parser's assertion box, a true condition shows nothing, and the program goes on.
#include <cstdio>

#include "tarvowin/qfm/actions.h"
#include "tarvowin/qfm/compileerror.h"

int main() {
  QfmAction(152, {});
  TabrixAssert(1);
  std::printf("went on\n");
  return 0;
}
