// A printer's queue of jobs, and raw documents sent to a printer as they are.
#include <cstdio>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/printer/cups_library.h"
#include "platform/printer/job_sink.h"
#include "platform/printer/printer.h"
#include "platform/printer/spooler.h"

namespace platform {
namespace {

// What a CUPS job's state is in Windows' status bits; a pending job has none.
uint32_t StatusOf(ipp_jstate_t state) {
  switch (state) {
    case IPP_JSTATE_HELD: return JOB_STATUS_PAUSED;
    case IPP_JSTATE_PROCESSING: return JOB_STATUS_PRINTING;
    case IPP_JSTATE_STOPPED: return JOB_STATUS_ERROR;
    default: return 0;
  }
}

std::string RawJobFile(const JobRecord& job) {
  return "{\n  \"job\": " + std::to_string(job.job) + ",\n  \"document\": " + JsonString(job.document) +
         ",\n  \"printer\": " + JsonString(job.mode.deviceName) + ",\n  \"datatype\": \"RAW\"\n}\n";
}

}  // namespace

std::optional<std::vector<PrintJob>> PrinterJobs(const std::string& printer) {
  std::optional<DevMode> known = PrinterDefaults(printer);
  if (!known) return std::nullopt;
  std::vector<PrintJob> out;
  const CupsRoutines* cups = Cups();
  if (known->deviceName == kFilePrinterName || !cups) return out;
  cups_job_t* jobs = nullptr;
  int count = cups->cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, known->deviceName.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  for (int i = 0; i < count; ++i)
    out.push_back({jobs[i].id, Utf8ToCp1252(jobs[i].title ? jobs[i].title : ""), StatusOf(jobs[i].state),
                   static_cast<int64_t>(jobs[i].creation_time)});
  if (count > 0) cups->cupsFreeJobs(count, jobs);
  return out;
}

RawPrintStep PrintRawDocument(const std::string& printer, const std::string& document, std::string_view bytes) {
  std::optional<DevMode> mode = PrinterDefaults(printer);
  if (!mode) return RawPrintStep::kOpenPrinter;
  std::unique_ptr<JobSink> sink = mode->deviceName == kFilePrinterName
                                      ? NumberedFolderSink(FilePrinterFolder(), RawJobFile, ".raw")
                                      : CupsSink(mode->deviceName, CUPS_FORMAT_RAW);
  if (sink->Begin(document, *mode) <= 0) return RawPrintStep::kStartDoc;
  // A read-only stream over the bytes themselves: zero bytes are data like any other.
  char empty = 0;
  std::FILE* data = bytes.empty() ? fmemopen(&empty, 0, "r") : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (!data) {
    SetLastError(kErrorNotEnoughMemory);
    sink->Abandon();
    return RawPrintStep::kWrite;
  }
  bool ok = sink->Finish(data, 0);
  std::fclose(data);
  return ok ? RawPrintStep::kDone : RawPrintStep::kWrite;
}

}  // namespace platform
