// The interpreter's current output: one small sink interface that printed values go through.
#pragma once
#include <cstdint>
#include <cstdio>

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(const char* bytes, int32_t length) = 0;
  // Byte values are written raw to a file and as a hex dump anywhere else.
  virtual bool IsFile() const = 0;
  virtual void Flush() = 0;
};

// A sink over a stdio stream; is_file tells whether it stands for an output file.
class StreamSink : public OutputSink {
 public:
  StreamSink(FILE* stream, bool is_file) : stream_(stream), is_file_(is_file) {}
  void Write(const char* bytes, int32_t length) override;
  bool IsFile() const override { return is_file_; }
  void Flush() override;

 private:
  FILE* stream_;
  bool is_file_;
};

// The current sink (standard output until set); the caller keeps the sink alive.
void SetOutputSink(OutputSink* sink);
OutputSink* CurrentOutputSink();

void WriteOutput(const char* bytes, int32_t length);
void WriteOutputText(const char* text);
void OutputFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool OutputIsFile();
void FlushOutput();
