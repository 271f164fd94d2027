// Feeds arbitrary text to the JSON reader: it must come back with a value for any text.
// Seeds: fuzz/json_corpus.
#include <string>

#include "fuzz/fuzz_start.h"
#include "zov/builtins/json_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFolder();
  std::string text(reinterpret_cast<const char*>(data), size);
  ParseJson(text.c_str());
  return 0;
}
