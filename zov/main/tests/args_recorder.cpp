// Stands in for the zov program as the error script's child: writes the arguments it was
// given, each followed by a NUL byte, to the file that ZOV_TEST_ARGS_FILE names.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* target = getenv("ZOV_TEST_ARGS_FILE");
  if (!target) return 2;
  std::string partial = std::string(target) + ".partial";
  FILE* file = fopen(partial.c_str(), "wb");
  if (!file) return 2;
  for (int i = 1; i < argc; i++) fwrite(argv[i], 1, std::string(argv[i]).size() + 1, file);
  fclose(file);
  return rename(partial.c_str(), target) == 0 ? 0 : 2;
}
