// The numbered job folders and the CUPS destinations a finished job goes to.
#include "platform/printer/job_sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "platform/printer/cups_library.h"

namespace platform {
namespace {

// Delivers finished print jobs to a folder of numbered files or to a CUPS destination, and reads
// and writes the JSON text of job files. Begin must come first: it stores the job number and
// document name that the later calls work with. The folder sink claims its number with an empty
// file, which Finish replaces with the whole document before the job file appears; the CUPS sink
// creates the job with its options and then streams the document. When Finish fails, both call
// Abandon themselves. Documents and job files in a folder go through WriteWhole, so readers never
// meet a half-written one.
constexpr uint32_t kErrorPrintCancelled = 63;
constexpr uint32_t kErrorInvalidPrinterName = 1801;

// The highest job number in the folder, whatever the job's kind.
int32_t HighestJob(const std::string& folder) {
  int32_t highest = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long n = std::strtol(entry->d_name, &end, 10);
    std::string kind = end;
    // The extension must be the whole rest of the name, so "7.pdf.part" does not count. Leaving
    // out INT32_MAX keeps the + 1 in Begin within range.
    if (end != entry->d_name && (kind == ".pdf" || kind == ".raw") && n > highest && n < INT32_MAX)
      highest = static_cast<int32_t>(n);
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
  // The data is forced to disk before the rename, so a crash cannot leave the final name on a file
  // whose contents never arrived.
  bool ok = write(fd) && fsync(fd) == 0;
  // Recorded before close, which may change errno.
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
    // A signal can interrupt write before it takes anything, which is no failure; a short write
    // just goes round again with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Holds the folder's lock while a job number is chosen, so jobs of two kinds taken at once
// in two processes never get one number.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

class NumberedFolder : public JobSink {
 public:
  NumberedFolder(std::string folder, JobDescriber describe, std::string extension)
      : folder_(std::move(folder)), describe_(std::move(describe)), extension_(std::move(extension)) {}

  int32_t Begin(const std::string& document, const DevMode& mode) override {
    // The folder must exist before FolderLock opens it.
    mkdir(folder_.c_str(), 0700);
    FolderLock lock(folder_);
    // The job's file name is taken at once: another process counting on finds it in use.
    for (int32_t n = HighestJob(folder_) + 1; n > 0; ++n) {
      // O_EXCL makes the create fail when the name is taken, and the loop then tries the next
      // number. With 3.pdf and 5.raw present, the first try is 6.
      int fd = open(Path(n, extension_.c_str()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    bool ok = WriteWhole(Path(job_, extension_.c_str()), [pdf](int fd) {
      char buffer[65536];
      // fread gives 0 both at the end and on an error; ferror below tells them apart.
      while (size_t n = std::fread(buffer, 1, sizeof buffer, pdf))
        if (!WriteAll(fd, buffer, n)) return false;
      return !std::ferror(pdf);
    });
    std::string record = describe_(JobRecord{job_, document_, mode_, pages});
    // The job file is written only once the document is whole, since its presence tells readers
    // that the job is complete.
    ok = ok && ReplaceFile(Path(job_, ".json"), record);
    if (!ok) Abandon();
    return ok;
  }

  void Abandon() override {
    if (job_ > 0) unlink(Path(job_, extension_.c_str()).c_str());
  }

  std::string OutputPath() const override { return Path(job_, extension_.c_str()); }

 private:
  std::string Path(int32_t n, const char* extension) const { return folder_ + "/" + std::to_string(n) + extension; }

  std::string folder_;
  JobDescriber describe_;
  std::string extension_;
  int32_t job_ = 0;
  std::string document_;
  DevMode mode_;
};

// The media source of a paper bin; null for bins IPP has no name for.
const char* MediaSource(int16_t bin) {
  for (const KnownBin& known : KnownBins())
    if (known.bin == bin) return known.source;
  return nullptr;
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
  CupsDestination(std::string destination, const char* format) : destination_(std::move(destination)), format_(format) {}

  int32_t Begin(const std::string& document, const DevMode& mode) override {
    const CupsRoutines* cups = Cups();
    if (!cups) return SetLastError(kErrorInvalidPrinterName), 0;
    cups_option_t* options = nullptr;
    int n = 0;
    // Each call returns the new count and may move the array, so n and options must be carried
    // through every step. Copies of 0 or below go out as 1.
    n = cups->cupsAddOption("copies", std::to_string(std::max<int16_t>(1, mode.copies)).c_str(), n, &options);
    n = cups->cupsAddOption("collate", mode.collate == DMCOLLATE_TRUE ? "true" : "false", n, &options);
    n = cups->cupsAddOption("sides", Sides(mode.duplex), n, &options);
    n = cups->cupsAddOption("media", MediaName(mode).c_str(), n, &options);
    // Bin 0, a new mode's default, is not in the table, so the option is left out and no tray is
    // asked for.
    if (const char* source = MediaSource(mode.defaultSource)) n = cups->cupsAddOption("media-source", source, n, &options);
    document_ = Cp1252ToUtf8(document);
    job_ = cups->cupsCreateJob(CUPS_HTTP_DEFAULT, destination_.c_str(), document_.c_str(), n, options);
    cups->cupsFreeOptions(n, options);
    if (job_ <= 0) SetLastError(kErrorPrintCancelled);
    return job_ > 0 ? job_ : 0;
  }

  bool Finish(std::FILE* pdf, int32_t) override {
    // Needs a Begin that returned a number, which also means that Cups() was not null.
    const CupsRoutines* cups = Cups();
    bool ok = cups->cupsStartDocument(CUPS_HTTP_DEFAULT, destination_.c_str(), job_, document_.c_str(), format_, 1) ==
              HTTP_STATUS_CONTINUE;
    char buffer[65536];
    while (ok) {
      size_t n = std::fread(buffer, 1, sizeof buffer, pdf);
      if (n == 0) break;
      ok = cups->cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) == HTTP_STATUS_CONTINUE;
    }
    // The call stands first so that it runs even after a failed write and the request is ended;
    // the earlier failure still decides the result.
    ok = cups->cupsFinishDocument(CUPS_HTTP_DEFAULT, destination_.c_str()) == IPP_STATUS_OK && ok && !std::ferror(pdf);
    if (!ok) {
      SetLastError(kErrorPrintCancelled);
      Abandon();
    }
    return ok;
  }

  void Abandon() override {
    // The last argument purges the job, so its record goes as well as its pages.
    if (job_ > 0) Cups()->cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.c_str(), job_, 1);
  }

 private:
  std::string destination_;
  // Kept as a pointer, so the caller's text must outlive the sink; a string literal does.
  const char* format_;
  std::string document_;  // UTF-8
  int32_t job_ = 0;
};

}  // namespace

std::unique_ptr<JobSink> NumberedFolderSink(std::string folder, JobDescriber describe, std::string extension) {
  return std::make_unique<NumberedFolder>(std::move(folder), std::move(describe), std::move(extension));
}

std::unique_ptr<JobSink> CupsSink(std::string destination, const char* format) {
  return std::make_unique<CupsDestination>(std::move(destination), format);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : Cp1252ToUtf8(text)) {
    // Unsigned, because where char is signed the UTF-8 bytes of an accented letter would be
    // negative and be escaped as control characters.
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

namespace platform {
namespace {

// A code point of the Basic Multilingual Plane as UTF-8.
std::string Utf8Of(uint32_t code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  // The lead byte takes the upper bits and the next one the low six: 0xE9 gives C3 A9.
  if (code < 0x800) return {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
  return {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

// One JSON string starting at its quote, as UTF-8; false when it is not whole.
bool ReadJsonString(const std::string& text, size_t* at, std::string* utf8) {
  for (size_t i = *at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c != '\\') {
      *utf8 += c;
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'n': *utf8 += '\n'; break;
      case 'r': *utf8 += '\r'; break;
      case 't': *utf8 += '\t'; break;
      case 'b': *utf8 += '\b'; break;
      case 'f': *utf8 += '\f'; break;
      case 'u': {
        if (i + 4 >= text.size()) return false;
        *utf8 += Utf8Of(static_cast<uint32_t>(std::strtoul(text.substr(i + 1, 4).c_str(), nullptr, 16)));
        // Leaves i on the last digit; the loop's own step moves past it.
        i += 4;
        break;
      }
      // A quote, backslash or slash stands for itself, and so does a character with no escape of
      // its own.
      default: *utf8 += text[i];
    }
  }
  return false;
}

// May return text.size(), so callers test the position before reading there.
size_t SkipBlanks(const std::string& text, size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ReadJobFile(const std::string& text) {
  std::map<std::string, std::string> members;
  size_t at = SkipBlanks(text, 0);
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  at = SkipBlanks(text, at + 1);
  while (at < text.size() && text[at] != '}') {
    std::string name, value;
    if (text[at] != '"' || !ReadJsonString(text, &at, &name)) return std::nullopt;
    at = SkipBlanks(text, at);
    if (at >= text.size() || text[at] != ':') return std::nullopt;
    at = SkipBlanks(text, at + 1);
    if (at < text.size() && text[at] == '"') {
      std::string utf8;
      if (!ReadJsonString(text, &at, &utf8)) return std::nullopt;
      value = Utf8ToCp1252(utf8);
    } else {
      // A bare value runs up to the next comma or brace, which stays unread for the steps below; a
      // line break before the brace is trimmed off the value.
      size_t end = text.find_first_of(",}", at);
      if (end == std::string::npos) return std::nullopt;
      value = text.substr(at, end - at);
      while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
      at = end;
    }
    members[name] = value;
    at = SkipBlanks(text, at);
    if (at < text.size() && text[at] == ',') at = SkipBlanks(text, at + 1);
  }
  // Running out of text before the closing brace means the object was cut short, and the members
  // read so far are dropped. Text after the brace is not looked at.
  if (at >= text.size()) return std::nullopt;
  return members;
}

// The path gets a new file by rename, so the mode of the old one is not carried over.
bool ReplaceFile(const std::string& path, const std::string& text) {
  return WriteWhole(path, [&text](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

}  // namespace platform
