// The numbered job folders and the CUPS destinations a finished job goes to.
#include "platform/printer/job_sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/printer/cups_library.h"

namespace platform {
namespace {

constexpr uint32_t kErrorPrintCancelled = 63;
constexpr uint32_t kErrorInvalidPrinterName = 1801;

// The highest job number in the folder.
int32_t HighestJob(const std::string& folder) {
  int32_t highest = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long n = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && std::string(end) == ".pdf" && n > highest && n < INT32_MAX) highest = static_cast<int32_t>(n);
  }
  closedir(dir);
  return highest;
}

// Writes the whole text to the path through a temporary name beside it, so the path holds
// nothing or all of it.
bool WriteWhole(const std::string& path, const std::function<bool(int fd)>& write) {
  std::string part = path + ".part";
  int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return SetLastFileError(errno), false;
  bool ok = write(fd) && fsync(fd) == 0;
  if (!ok) SetLastFileError(errno);
  close(fd);
  if (ok && rename(part.c_str(), path.c_str()) == 0) return true;
  if (ok) SetLastFileError(errno);
  unlink(part.c_str());
  return false;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

class NumberedFolder : public JobSink {
 public:
  NumberedFolder(std::string folder, JobDescriber describe) : folder_(std::move(folder)), describe_(std::move(describe)) {}

  int32_t Begin(const std::string& document, const DevMode& mode) override {
    mkdir(folder_.c_str(), 0700);
    // The job's PDF name is taken at once: another process counting on finds it in use.
    for (int32_t n = HighestJob(folder_) + 1; n > 0; ++n) {
      int fd = open(Path(n, ".pdf").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        close(fd);
        job_ = n;
        document_ = document;
        mode_ = mode;
        return n;
      }
      if (errno != EEXIST) break;
    }
    SetLastFileError(errno);
    return 0;
  }

  bool Finish(std::FILE* pdf, int32_t pages) override {
    bool ok = WriteWhole(Path(job_, ".pdf"), [pdf](int fd) {
      char buffer[65536];
      while (size_t n = std::fread(buffer, 1, sizeof buffer, pdf))
        if (!WriteAll(fd, buffer, n)) return false;
      return !std::ferror(pdf);
    });
    std::string record = describe_(JobRecord{job_, document_, mode_, pages});
    ok = ok && WriteWhole(Path(job_, ".json"), [&record](int fd) { return WriteAll(fd, record.data(), record.size()); });
    if (!ok) Abandon();
    return ok;
  }

  void Abandon() override {
    if (job_ > 0) unlink(Path(job_, ".pdf").c_str());
  }

  std::string OutputPath() const override { return Path(job_, ".pdf"); }

 private:
  std::string Path(int32_t n, const char* extension) const { return folder_ + "/" + std::to_string(n) + extension; }

  std::string folder_;
  JobDescriber describe_;
  int32_t job_ = 0;
  std::string document_;
  DevMode mode_;
};

// The media source of a paper bin (DMBIN_UPPER ...); null for bins IPP has no name for.
const char* MediaSource(int16_t bin) {
  switch (bin) {
    case 1: return "top";
    case 2: return "bottom";
    case 3: return "middle";
    case 4: return "manual";
    case 5: return "envelope";
    case 7: return "auto";
    case 11: return "large-capacity";
    default: return nullptr;
  }
}

const char* Sides(int16_t duplex) {
  switch (duplex) {
    case DMDUP_VERTICAL: return "two-sided-long-edge";
    case DMDUP_HORIZONTAL: return "two-sided-short-edge";
    default: return "one-sided";
  }
}

// The page's orientation goes with the PDF's own page sizes; the rest become options.
class CupsDestination : public JobSink {
 public:
  explicit CupsDestination(std::string destination) : destination_(std::move(destination)) {}

  int32_t Begin(const std::string& document, const DevMode& mode) override {
    const CupsRoutines* cups = Cups();
    if (!cups) return SetLastError(kErrorInvalidPrinterName), 0;
    cups_option_t* options = nullptr;
    int n = 0;
    n = cups->cupsAddOption("copies", std::to_string(std::max<int16_t>(1, mode.copies)).c_str(), n, &options);
    n = cups->cupsAddOption("collate", mode.collate == DMCOLLATE_TRUE ? "true" : "false", n, &options);
    n = cups->cupsAddOption("sides", Sides(mode.duplex), n, &options);
    n = cups->cupsAddOption("media", MediaName(mode).c_str(), n, &options);
    if (const char* source = MediaSource(mode.defaultSource)) n = cups->cupsAddOption("media-source", source, n, &options);
    document_ = Cp1252ToUtf8(document);
    job_ = cups->cupsCreateJob(CUPS_HTTP_DEFAULT, destination_.c_str(), document_.c_str(), n, options);
    cups->cupsFreeOptions(n, options);
    if (job_ <= 0) SetLastError(kErrorPrintCancelled);
    return job_ > 0 ? job_ : 0;
  }

  bool Finish(std::FILE* pdf, int32_t) override {
    const CupsRoutines* cups = Cups();
    bool ok = cups->cupsStartDocument(CUPS_HTTP_DEFAULT, destination_.c_str(), job_, document_.c_str(), CUPS_FORMAT_PDF,
                                      1) == HTTP_STATUS_CONTINUE;
    char buffer[65536];
    while (ok) {
      size_t n = std::fread(buffer, 1, sizeof buffer, pdf);
      if (n == 0) break;
      ok = cups->cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) == HTTP_STATUS_CONTINUE;
    }
    ok = cups->cupsFinishDocument(CUPS_HTTP_DEFAULT, destination_.c_str()) == IPP_STATUS_OK && ok && !std::ferror(pdf);
    if (!ok) {
      SetLastError(kErrorPrintCancelled);
      Abandon();
    }
    return ok;
  }

  void Abandon() override {
    if (job_ > 0) Cups()->cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.c_str(), job_, 1);
  }

 private:
  std::string destination_;
  std::string document_;  // UTF-8
  int32_t job_ = 0;
};

}  // namespace

std::unique_ptr<JobSink> NumberedFolderSink(std::string folder, JobDescriber describe) {
  return std::make_unique<NumberedFolder>(std::move(folder), std::move(describe));
}

std::unique_ptr<JobSink> CupsSink(std::string destination) {
  return std::make_unique<CupsDestination>(std::move(destination));
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : Cp1252ToUtf8(text)) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace platform
