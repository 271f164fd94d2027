// Fax jobs in the spool folder.
#include "platform/printer/fax_spool.h"

#include <sys/stat.h>

#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/printer/job_sink.h"

namespace platform {
namespace {

std::string JobFile(const JobRecord& job, const std::string& printer, const FaxPrintInfo& info) {
  std::string out = "{\n  \"job\": " + std::to_string(job.job) + ",\n  \"state\": \"waiting\",\n  \"pages\": " +
                    std::to_string(job.pages) + ",\n  \"fax_printer\": " + JsonString(printer);
  const std::pair<const char*, const std::string*> fields[] = {
      {"document", &info.documentName},       {"recipient_name", &info.recipientName},
      {"recipient_number", &info.recipientNumber}, {"sender_name", &info.senderName},
      {"sender_company", &info.senderCompany}, {"sender_dept", &info.senderDept},
      {"sender_billing_code", &info.senderBillingCode}, {"profile_name", &info.drProfileName},
      {"email_address", &info.drEmailAddress}, {"output_file", &info.outputFileName},
  };
  for (const auto& [name, value] : fields) out += ",\n  \"" + std::string(name) + "\": " + JsonString(*value);
  return out + "\n}\n";
}

}  // namespace

std::string FaxSpoolFolder() { return MapPath("C:\\faxes\\spool").value_or(""); }

std::unique_ptr<PrinterDC> FaxStartPrintJob(const std::string& fax_printer, const FaxPrintInfo& info, int32_t* job) {
  std::string folder = FaxSpoolFolder();
  if (folder.empty()) {
    SetLastError(kErrorPathNotFound);
    return nullptr;
  }
  mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
  auto describe = [fax_printer, info](const JobRecord& record) { return JobFile(record, fax_printer, info); };
  DevMode a4;
  a4.deviceName = fax_printer;
  auto dc = std::make_unique<PrinterDC>(NumberedFolderSink(folder, describe), a4);
  *job = dc->StartDoc(info.documentName);
  if (*job <= 0) return nullptr;
  return dc;
}

}  // namespace platform
