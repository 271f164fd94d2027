// Where a finished print job goes: a folder of numbered jobs (the file printer, the fax
// spool) or a CUPS destination.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/printer/devmode.h"

namespace platform {

class JobSink {
 public:
  virtual ~JobSink() = default;
  // Begins a job: its number (above 0), or 0 with the last error set.
  virtual int32_t Begin(const std::string& document, const DevMode& mode) = 0;
  // Hands over the finished document, read from the file's start, and its page count.
  virtual bool Finish(std::FILE* pdf, int32_t pages) = 0;
  // Gives the job up: nothing of it stays.
  virtual void Abandon() = 0;
  // Where the finished job was kept, when the sink keeps files.
  virtual std::string OutputPath() const { return {}; }
};

// What a numbered folder writes beside job N's PDF: the text of N.json.
struct JobRecord {
  int32_t job;
  std::string document;  // Windows-1252
  const DevMode& mode;
  int32_t pages;
};
using JobDescriber = std::function<std::string(const JobRecord&)>;

// Job N is N.pdf (a raw job N.raw: the extension) in the folder with N.json beside it;
// N.json appears last, once the job's file is whole. Numbers go on from the highest in the
// folder, so jobs of several processes never meet.
std::unique_ptr<JobSink> NumberedFolderSink(std::string folder, JobDescriber describe, std::string extension = ".pdf");
// A job of the document format (CUPS_FORMAT_PDF, CUPS_FORMAT_RAW) on the destination.
std::unique_ptr<JobSink> CupsSink(std::string destination, const char* format);

// A JSON string of Windows-1252 text.
std::string JsonString(const std::string& text);
// The members of a job file (one JSON object of strings, numbers and words), strings as
// Windows-1252 text and the others as they are written; nothing when the text is no such
// object.
std::optional<std::map<std::string, std::string>> ReadJobFile(const std::string& text);
// Replaces the file with the text whole (through a temporary name beside it); false with the
// last error set when it cannot.
bool ReplaceFile(const std::string& path, const std::string& text);

}  // namespace platform
