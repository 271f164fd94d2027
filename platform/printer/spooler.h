// What programs ask of the printers besides drawing pages: the list of printers with where
// each one is, this user's default printer, the jobs in a printer's queue, and raw documents
// that go to a printer as they are. Numbers keep their Windows values.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Printer attribute bits.
enum : uint32_t {
  PRINTER_ATTRIBUTE_SHARED = 0x8,
  PRINTER_ATTRIBUTE_NETWORK = 0x10,
  PRINTER_ATTRIBUTE_LOCAL = 0x40,
};

struct PrinterEntry {
  std::string name;
  std::string server;  // "\\host" of a printer that another computer serves; empty for ours
  uint32_t attributes = 0;
  // Where the printer sends its jobs: "FILE:" for the file printer, else the queue's device
  // URI without a user name or password in it.
  std::string port;
};
// The printers there are, the default first.
std::vector<PrinterEntry> PrinterEntries();

// Makes the printer this user's default (never the machine's): false with the last error
// set when there is no such printer or the choice cannot be kept. An empty name changes
// nothing, as there is always a default.
bool SetDefaultPrinter(const std::string& printer);

// Job status bits.
enum : uint32_t {
  JOB_STATUS_PAUSED = 0x1,
  JOB_STATUS_ERROR = 0x2,
  JOB_STATUS_PRINTING = 0x10,
};

struct PrintJob {
  int32_t id = 0;
  std::string document;  // Windows-1252
  uint32_t status = 0;   // 0: waiting its turn
  int64_t submitted = 0;  // Unix seconds
};
// The jobs waiting or printing on the printer, oldest first; nothing (last error set) when
// there is no such printer. The file printer writes each job at once, so its queue is empty.
std::optional<std::vector<PrintJob>> PrinterJobs(const std::string& printer);

// Where sending a raw document stopped: kDone when the printer took every byte, else the
// step that failed, with the last error set.
enum class RawPrintStep { kDone, kOpenPrinter, kStartDoc, kWrite };
// Sends the bytes as one document of the data type RAW: a CUPS queue gets them as a raw job,
// the file printer keeps them as printer/N.raw with printer/N.json beside it.
RawPrintStep PrintRawDocument(const std::string& printer, const std::string& document, std::string_view bytes);

}  // namespace platform
