// The zip archive over the system's zip library. The library writes an archive only when it
// is closed, so each add closes it (writing the new entry and the central directory) and
// opens it again; files are read through a source of our own, which reports progress by the
// bytes read and keeps the file's name and reading in our hands.
#include "zov/builtins/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <optional>

#include "common/failure.h"
#include "platform/base/cp1252.h"
#include "platform/paths/beneath.h"
#include "platform/paths/paths.h"

namespace {

constexpr size_t kReasonLimit = 511;
constexpr size_t kExtractBuffer = 65535;
constexpr int kCompressionLevel = 9;

std::string ReasonOf(const ZipLibrary* zip, int code, int systemError) {
  zip_error_t error;
  zip->errorInitWithCode(&error, code);
  if (systemError != 0) zip->errorSet(&error, code, systemError);
  std::string reason = zip->errorText(&error);
  zip->errorFini(&error);
  return reason.substr(0, kReasonLimit);
}

// An archive of no entries: the end-of-central-directory record alone.
bool WriteEmptyArchive(const std::string& path) {
  static const unsigned char kEmpty[22] = {'P', 'K', 5, 6};
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = write(fd, kEmpty, sizeof kEmpty) == static_cast<ssize_t>(sizeof kEmpty);
  const int writeError = errno;
  if (close(fd) != 0) return false;
  errno = writeError;
  return written;
}

std::string_view NameWithoutFolder(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A file being added: read by the library while it writes the archive.
struct FileSource {
  const ZipLibrary* zip;
  int fd;
  struct stat status;
  int64_t done;
  int32_t* progress;
  zip_error_t error;
};

void ReportProgress(FileSource& source) {
  if (source.progress == nullptr || source.status.st_size == 0) return;
  const double percent =
      std::floor(static_cast<double>(source.done) / static_cast<double>(source.status.st_size) * 100 + 0.5);
  *source.progress = static_cast<int32_t>(std::min(percent, 100.0));
}

zip_int64_t ReadFileSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& source = *static_cast<FileSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.done = 0;
      if (lseek(source.fd, 0, SEEK_SET) != 0) break;
      return 0;
    case ZIP_SOURCE_READ: {
      const ssize_t got = read(source.fd, data, length);
      if (got < 0) break;
      source.done += got;
      ReportProgress(source);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      source.zip->statInit(stat);
      stat->size = static_cast<zip_uint64_t>(source.status.st_size);
      stat->mtime = source.status.st_mtime;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof *stat;
    }
    case ZIP_SOURCE_ERROR:
      return source.zip->errorToData(&source.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      source.zip->errorSet(&source.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
  source.zip->errorSet(&source.error, ZIP_ER_READ, errno);
  return -1;
}

bool CopyEntry(const ZipLibrary* zip, zip_file_t* entry, int fd) {
  std::unique_ptr<char[]> buffer(new char[kExtractBuffer]);
  for (;;) {
    const zip_int64_t got = zip->readEntry(entry, buffer.get(), kExtractBuffer);
    if (got < 0) return false;
    if (got == 0) return true;
    for (zip_int64_t at = 0; at < got;) {
      const ssize_t put = write(fd, buffer.get() + at, static_cast<size_t>(got - at));
      if (put < 0) return false;
      at += put;
    }
  }
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(std::string_view path, int32_t mode, std::string& failure) {
  if (mode < 0 || mode > 3) {
    failure = "INVALID OPEN PARAMETER";
    return nullptr;
  }
  if (mode == 3) {
    failure = "Spanned archives are not supported";
    return nullptr;
  }
  const ZipLibrary* zip = LoadZipLibrary();
  if (zip == nullptr) {
    failure = "The zip library cannot be loaded";
    return nullptr;
  }
  std::optional<std::string> mapped = platform::MapPath(path);
  if (!mapped) {
    failure = LastErrorName();
    return nullptr;
  }
  // The library makes a new archive's file only when it writes the first entry: make it
  // now, so that a path that cannot be created fails here and an archive closed empty exists.
  if (mode == 2 && !WriteEmptyArchive(*mapped)) {
    failure = ReasonOf(zip, ZIP_ER_OPEN, errno);
    return nullptr;
  }
  int code = 0;
  const bool readOnly = mode == 1;
  zip_t* archive = zip->open(mapped->c_str(), readOnly ? ZIP_RDONLY : 0, &code);
  if (archive == nullptr) {
    failure = ReasonOf(zip, code, 0);
    return nullptr;
  }
  return std::unique_ptr<ZipArchive>(new ZipArchive(zip, archive, *mapped, readOnly));
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_->discard(archive_);
}

bool ZipArchive::Add(std::string_view file, int32_t* progress) {
  const std::string name = platform::Cp1252ToUtf8(NameWithoutFolder(file));
  if (readOnly_ || archive_ == nullptr || name.empty()) return false;
  std::optional<std::string> mapped = platform::MapPath(file);
  if (!mapped) return false;
  FileSource source{zip_, open(mapped->c_str(), O_RDONLY | O_CLOEXEC), {}, 0, progress, {}};
  if (source.fd < 0) return false;
  bool added = false;
  if (fstat(source.fd, &source.status) == 0 && S_ISREG(source.status.st_mode)) {
    zip_->errorInit(&source.error);
    zip_source_t* data = zip_->sourceFunction(archive_, ReadFileSource, &source);
    const zip_int64_t index =
        data == nullptr ? -1 : zip_->fileAdd(archive_, name.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      if (data != nullptr) zip_->sourceFree(data);
    } else {
      added = zip_->setFileCompression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                       kCompressionLevel) == 0 &&
              WriteOut();
      if (!added) zip_->unchangeAll(archive_);
    }
    zip_->errorFini(&source.error);
  }
  close(source.fd);
  return added;
}

bool ZipArchive::WriteOut() {
  if (zip_->close(archive_) != 0) return false;
  int code = 0;
  archive_ = zip_->open(path_.c_str(), 0, &code);
  return true;
}

bool ZipArchive::ExtractAll(std::string_view folder) {
  if (archive_ == nullptr) return false;
  std::optional<std::string> mapped = platform::MapPath(folder);
  if (!mapped) return false;
  std::error_code ignored;
  std::filesystem::create_directories(*mapped, ignored);
  const zip_int64_t count = zip_->entryCount(archive_, 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    if (!ExtractEntry(static_cast<zip_uint64_t>(index), *mapped)) return false;
  }
  return true;
}

// Names come from the archive, so they are opened beneath the folder: a name that is
// absolute, names a drive, holds ".." or meets a symbolic link leading out is refused.
bool ZipArchive::ExtractEntry(zip_uint64_t index, std::string_view folder) {
  const char* stored = zip_->entryName(archive_, index, 0);
  if (stored == nullptr) return false;
  const std::string name = platform::Utf8ToCp1252(stored);
  const size_t slash = name.find_last_of("/\\");
  if (slash == name.size() - 1) return platform::MakeFolderBeneath(folder, name);
  if (slash != std::string::npos && !platform::MakeFolderBeneath(folder, name.substr(0, slash))) return false;
  zip_file_t* entry = zip_->openEntry(archive_, index, 0);
  if (entry == nullptr) return false;
  const int fd = platform::OpenBeneath(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  bool copied = fd >= 0 && CopyEntry(zip_, entry, fd);
  zip_->closeEntry(entry);
  if (fd >= 0 && close(fd) != 0) copied = false;
  return copied;
}
