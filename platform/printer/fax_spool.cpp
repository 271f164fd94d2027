// Fax jobs in the spool folder.
#include "platform/printer/fax_spool.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/paths/paths.h"
#include "platform/printer/job_sink.h"

namespace platform {
namespace {

// Keeps fax jobs as pairs of files in the spool folder and turns their JSON job files into FaxJob
// records. FaxStartPrintJob gives a numbered-folder sink a callback that makes the job file's text
// when the document is finished. FaxJobs and FaxSetJob both read through ReadFaxJob, and the
// folder itself is the only state they share. This table ties each status bit to its word for both
// directions, and its order is the order in which the words are written.
constexpr std::pair<uint32_t, const char*> kStateWords[] = {
    {JS_INPROGRESS, "sending"}, {JS_DELETING, "deleting"}, {JS_FAILED, "failed"}, {JS_PAUSED, "paused"},
    {JS_NOLINE, "noline"},     {JS_RETRYING, "retrying"}, {JS_RETRIES_EXCEEDED, "retries-exceeded"},
};

uint32_t StatusOfState(const std::string& state) {
  uint32_t status = 0;
  std::istringstream words(state);
  // Words outside the table add no bit, so "waiting" and an empty state both give 0, and "sending
  // paused" gives 0x1 | 0x8 = 0x9.
  for (std::string word; words >> word;)
    for (const auto& [bit, name] : kStateWords)
      if (word == name) status |= bit;
  return status;
}

std::string StateOfStatus(uint32_t status) {
  std::string state;
  for (const auto& [bit, name] : kStateWords)
    if (status & bit) state += (state.empty() ? "" : " ") + std::string(name);
  return state.empty() ? "waiting" : state;
}

// "2026-12-18T10:48:54Z"
std::string UtcText(int64_t seconds) {
  SystemTime t = UtcTimeOf(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

int64_t SecondsOfUtcText(const std::string& text) {
  std::tm t{};
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%dZ", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec) != 6)
    return 0;
  // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11; timegm then reads
  // the fields as UTC, whatever the local zone.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&t));
}

std::string JobFile(const JobRecord& job, const std::string& printer, const FaxPrintInfo& info, int64_t scheduled) {
  // The state comes before any of the caller's text, which lets FaxSetJob take the first "state"
  // it finds.
  std::string out = "{\n  \"job\": " + std::to_string(job.job) + ",\n  \"state\": \"waiting\",\n  \"scheduled\": \"" +
                    UtcText(scheduled) + "\",\n  \"pages\": " + std::to_string(job.pages) +
                    ",\n  \"fax_printer\": " + JsonString(printer);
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

std::string JobPath(const std::string& folder, int32_t job, const char* extension) {
  return folder + "/" + std::to_string(job) + extension;
}

std::optional<FaxJob> ReadFaxJob(const std::string& folder, int32_t id) {
  std::ifstream in(JobPath(folder, id, ".json"));
  std::stringstream text;
  text << in.rdbuf();
  std::optional<std::map<std::string, std::string>> fields = ReadJobFile(text.str());
  // An unreadable file and text that is no whole JSON object both count as no job; a missing
  // member is only an empty string, or 0 for pages and scheduled.
  if (!in || !fields) return std::nullopt;
  auto field = [&](const char* name) {
    auto at = fields->find(name);
    return at == fields->end() ? std::string() : at->second;
  };
  FaxJob job;
  job.id = id;
  job.queue_status = StatusOfState(field("state"));
  job.document = field("document");
  job.recipientName = field("recipient_name");
  job.recipientNumber = field("recipient_number");
  job.senderName = field("sender_name");
  job.pages = static_cast<int32_t>(std::strtol(field("pages").c_str(), nullptr, 10));
  job.scheduled = SecondsOfUtcText(field("scheduled"));
  return job;
}

}  // namespace

std::optional<std::vector<FaxJob>> FaxJobs() {
  std::string folder = FaxSpoolFolder();
  if (folder.empty()) {
    SetLastError(kErrorPathNotFound);
    return std::nullopt;
  }
  std::vector<FaxJob> jobs;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    // The folder is first made when a job starts, so its absence means an empty spool, not a
    // failure.
    if (errno == ENOENT) return jobs;
    SetLastFileError(errno);
    return std::nullopt;
  }
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long n = std::strtol(entry->d_name, &end, 10);
    // The rest of the name must be exactly ".json": "12.json" is job 12, while "12.pdf" and the
    // temporary "12.json.part" are passed over.
    if (end == entry->d_name || std::string(end) != ".json" || n <= 0 || n >= INT32_MAX) continue;
    if (std::optional<FaxJob> job = ReadFaxJob(folder, static_cast<int32_t>(n))) jobs.push_back(std::move(*job));
  }
  closedir(dir);
  std::sort(jobs.begin(), jobs.end(), [](const FaxJob& a, const FaxJob& b) { return a.id < b.id; });
  return jobs;
}

bool FaxSetJob(int32_t job, uint32_t command) {
  std::string folder = FaxSpoolFolder();
  std::optional<FaxJob> known = folder.empty() || job <= 0 ? std::nullopt : ReadFaxJob(folder, job);
  if (!known || command < JC_DELETE || command > JC_RESUME) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::string record = JobPath(folder, job, ".json");
  if (command == JC_DELETE) {
    // The job file goes first, so a sender never finds a job whose pages are gone.
    if (unlink(record.c_str()) != 0) return SetLastFileError(errno), false;
    unlink(JobPath(folder, job, ".pdf").c_str());
    return true;
  }
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  std::string file = text.str();
  // Only the paused bit changes: pausing 0x1 gives 0x9, and resuming that gives 0x1 again.
  uint32_t status = command == JC_PAUSE ? known->queue_status | JS_PAUSED : known->queue_status & ~JS_PAUSED;
  // The state is rewritten in place in the job file, the rest of it kept as it stands.
  size_t name = file.find("\"state\"");
  // A failed find yields npos, which each later step passes on, so one test at the end covers a
  // missing name, colon or quote.
  size_t open = name == std::string::npos ? name : file.find('"', file.find(':', name));
  size_t close = open == std::string::npos ? open : file.find('"', open + 1);
  if (close == std::string::npos) {
    SetLastError(kErrorInvalidData);
    return false;
  }
  file.replace(open, close - open + 1, "\"" + StateOfStatus(status) + "\"");
  return ReplaceFile(record, file);
}

std::string FaxSpoolFolder() { return MapPath("C:\\faxes\\spool").value_or(""); }

std::unique_ptr<PrinterDC> FaxStartPrintJob(const std::string& fax_printer, const FaxPrintInfo& info, int32_t* job) {
  std::string folder = FaxSpoolFolder();
  if (folder.empty()) {
    SetLastError(kErrorPathNotFound);
    return nullptr;
  }
  // The sink's Begin makes only the spool folder itself, and mkdir cannot make a missing parent.
  mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
  int64_t scheduled = UnixTime();
  // The sink keeps this callback after the function has returned, so it holds copies, not
  // references. The time is that of the job's start; the page count comes with the record at the
  // end.
  auto describe = [fax_printer, info, scheduled](const JobRecord& record) {
    return JobFile(record, fax_printer, info, scheduled);
  };
  DevMode a4;
  a4.deviceName = fax_printer;
  auto dc = std::make_unique<PrinterDC>(NumberedFolderSink(folder, describe), a4);
  *job = dc->StartDoc(info.documentName);
  // *job has been written on this path too, so the caller finds 0 or less there.
  if (*job <= 0) return nullptr;
  return dc;
}

}  // namespace platform
