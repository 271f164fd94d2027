// Feeds an arbitrary file to both comma-separated-value readers, line by line to the end.
// Seeds: fuzz/csv_corpus.
#include "common/bufstream.h"
#include "fuzz/fuzz_start.h"
#include "zov/builtins/csv_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool typed : {true, false}) {
    FileValue* file = FuzzInputFile(data, size);
    while (!file->stream->failed) ReadCsvLine(file, typed);
    BufClose(file->stream);
    file->stream = nullptr;
    Pop();
  }
  return 0;
}
