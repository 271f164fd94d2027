// Stands in for the desktop client that a drill starts: writes the whole command line it was
// started with to the file that TARVO_TEST_COMMAND_LINE_FILE names.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/processes/thisprocess.h"

int main() {
  const char* target = std::getenv("TARVO_TEST_COMMAND_LINE_FILE");
  if (!target) return 2;
  const std::string partial = std::string(target) + ".partial";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) return 2;
  const std::string& line = platform::GetCommandLine();
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
  return std::rename(partial.c_str(), target) == 0 ? 0 : 2;
}
