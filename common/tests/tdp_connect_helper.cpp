// Connects to 127.0.0.1:PORT with the connect that ends the process when the server
// cannot be reached; prints "connected" when it could.
#include <cstdio>
#include <cstdlib>

#include "common/tdp.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (TdpConnect("127.0.0.1", std::atoi(argv[1])) == 1) std::printf("connected\n");
  return 0;
}
