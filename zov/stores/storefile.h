// One open file of a store or tree: positioned reads and writes, size, truncation and sync,
// held exclusively by its opener. Every failing call returns false with the Windows-numbered
// last error set, so that the caller can name it in its own message; a call on a path names
// a missing file ERROR_FILE_NOT_FOUND and a missing folder on its way ERROR_PATH_NOT_FOUND.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class StoreFile {
 public:
  enum class Mode { kExisting, kCreateNew };

  StoreFile() = default;
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;
  StoreFile(StoreFile&& other) noexcept;
  StoreFile& operator=(StoreFile&& other) noexcept;
  ~StoreFile();

  // Opens for reading and writing and takes an exclusive lock on the whole file; another
  // holder gives ERROR_SHARING_VIOLATION.
  bool Open(const std::string& path, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool Size(int64_t& size) const;
  // Reads up to length bytes at offset; got is how many there were before the end.
  bool ReadAt(int64_t offset, void* buffer, int64_t length, int64_t& got) const;
  // Reads exactly length bytes at offset; a file that ends sooner fails with ERROR_HANDLE_EOF.
  bool ReadExactly(int64_t offset, void* buffer, int64_t length) const;
  bool WriteAt(int64_t offset, const void* buffer, int64_t length);
  bool Truncate(int64_t size);
  bool Sync();

 private:
  friend class FileWindows;
  int fd_ = -1;
};

// An open store file seen through shared mappings, so that its bytes are read and changed in
// place in the file's own pages: a change is in the file as soon as it is made, with no copy
// and no system call. Window k maps the bytes from k * kWindow for kWindow + reach bytes, so
// every range of at most reach bytes lies whole in one window. A window may reach past the
// end of the file; bytes there must not be touched until the file has grown over them.
class FileWindows {
 public:
  static constexpr int64_t kWindow = int64_t{64} << 20;

  FileWindows(const StoreFile& file, int64_t reach) : file_(file), reach_(reach) {}
  FileWindows(const FileWindows&) = delete;
  FileWindows& operator=(const FileWindows&) = delete;
  ~FileWindows();

  // Where the byte at offset is; null with the last error set when it cannot be mapped.
  uint8_t* At(int64_t offset);

 private:
  const StoreFile& file_;
  int64_t reach_;
  std::vector<uint8_t*> windows_;
};

// A store's file or folder by both its names: the Linux path that opens it, and the name as
// the script wrote it, which messages show. A name inside a store's folder is shown as
// folder\name, the way scripts write paths.
struct StorePath {
  // A path named by its Linux form alone shows as that form.
  StorePath(std::string linux_path) : path(linux_path), shown(std::move(linux_path)) {}
  StorePath(std::string linux_path, std::string shown_name)
      : path(std::move(linux_path)), shown(std::move(shown_name)) {}
  // The file called name inside this folder.
  StorePath In(const std::string& name) const;

  std::string path;
  std::string shown;
};

// Makes a folder; true when it was made or already exists.
bool MakeFolder(const std::string& path);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
// Makes the folder's own entries (creations, renames, removals) durable.
bool SyncFolder(const std::string& path);

// Sequential writing from the start of a new file through a buffer, for compaction.
class BufferedAppender {
 public:
  explicit BufferedAppender(StoreFile& file) : file_(file) {}
  bool Append(const void* bytes, int64_t length);
  bool Flush();
  // Bytes appended so far, flushed or not.
  int64_t Position() const { return written_ + static_cast<int64_t>(buffer_.size()); }

 private:
  StoreFile& file_;
  std::string buffer_;
  int64_t written_ = 0;
};
