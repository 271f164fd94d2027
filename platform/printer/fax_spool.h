// The fax spool, standing in for a fax service: a fax job is printed like any job, and its
// pages wait as N.pdf in the spool folder "C:\faxes\spool" with N.json, the job file that
// names sender and recipient, the time it was queued and its state. Nothing here sends
// them: a job stays waiting for an outside sender, and is only ever paused, resumed or
// deleted here.
//
// The job file's "state" is "waiting" or the words of the job's status separated by blanks:
// "sending", "deleting", "failed", "paused", "noline", "retrying", "retries-exceeded".
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer/printer.h"

namespace platform {

struct FaxPrintInfo {
  std::string documentName;
  std::string recipientName;
  std::string recipientNumber;
  std::string senderName;
  std::string senderCompany;
  std::string senderDept;
  std::string senderBillingCode;
  std::string drProfileName;
  std::string drEmailAddress;
  std::string outputFileName;
};

// The spool folder as a Linux path (through the drive table); empty when C: is not mapped.
std::string FaxSpoolFolder();

// Queue status bits of a fax job.
enum : uint32_t {
  JS_INPROGRESS = 0x1,
  JS_DELETING = 0x2,
  JS_FAILED = 0x4,
  JS_PAUSED = 0x8,
  JS_NOLINE = 0x10,
  JS_RETRYING = 0x20,
  JS_RETRIES_EXCEEDED = 0x40,
};
// Job types: every job of the spool is one to send.
enum : int32_t { JT_SEND = 1 };
// Job commands.
enum : uint32_t { JC_DELETE = 1, JC_PAUSE = 2, JC_RESUME = 3 };

struct FaxJob {
  int32_t id = 0;
  int32_t type = JT_SEND;
  uint32_t queue_status = 0;  // 0: waiting
  std::string document;
  std::string recipientName;
  std::string recipientNumber;
  std::string senderName;
  std::string tsid;  // the sending station's id; the spool has none
  int32_t pages = 0;
  int64_t scheduled = 0;  // Unix seconds
};

// The jobs in the spool by number; nothing (last error set) when the spool folder cannot
// be reached. A job whose job file is not yet written is not listed.
std::optional<std::vector<FaxJob>> FaxJobs();
// Deletes, pauses or resumes the job: false with the last error set, 87 for a job or a
// command the spool does not have.
bool FaxSetJob(int32_t job, uint32_t command);

// Starts a fax job on the fax printer (its name is kept with the job): a device context on
// A4 portrait whose document has begun, its job number in *job; null with the last error set
// when the job cannot be started.
std::unique_ptr<PrinterDC> FaxStartPrintJob(const std::string& fax_printer, const FaxPrintInfo& info, int32_t* job);

}  // namespace platform
