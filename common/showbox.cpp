// Failure boxes without a window system: the caption and text go to standard error and
// the box takes its default button, so a batch run never waits on an unseen box.
#include "common/showbox.h"

#include <cstdio>

int32_t ShowBox(const char* text, const char* caption, uint32_t) {
  std::fprintf(stderr, "%s\n%s\n", caption, text);
  std::fflush(stderr);
  return kBoxAnswerOk;
}
