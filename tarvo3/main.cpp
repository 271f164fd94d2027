// fennick: converts data.acc in the current folder into data.a34. Takes no arguments.
#include <cstdio>

#include "tarvo3/convert.h"

int main() {
  const int code = ConvertRecordFile(stdout);
  std::fflush(stdout);
  return code;
}
