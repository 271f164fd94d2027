// The fax spool, standing in for a fax service: a fax job is printed like any job, and its
// pages wait as N.pdf in the spool folder "C:\faxes\spool" with N.json, the job file that
// names sender and recipient. Nothing here sends them: a job stays waiting.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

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

// Starts a fax job on the fax printer (its name is kept with the job): a device context on
// A4 portrait whose document has begun, its job number in *job; null with the last error set
// when the job cannot be started.
std::unique_ptr<PrinterDC> FaxStartPrintJob(const std::string& fax_printer, const FaxPrintInfo& info, int32_t* job);

}  // namespace platform
