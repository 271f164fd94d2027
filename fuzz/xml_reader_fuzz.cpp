// Feeds an arbitrary file to the XML element reader, element by element, up to "EOF".
// Seeds: fuzz/xml_corpus.
#include <cstring>

#include "common/bufstream.h"
#include "fuzz/fuzz_start.h"
#include "zov/builtins/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileValue* file = FuzzInputFile(data, size);
  for (size_t calls = 0; calls <= size + 1; calls++) {
    RV element = ReadXmlElement(file);
    if (element->type == STRING_RV && std::strcmp(StringText(element), "EOF") == 0) break;
  }
  BufClose(file->stream);
  file->stream = nullptr;
  Pop();
  return 0;
}
