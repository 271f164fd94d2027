// Deleting, moving and copying files, folders and the current folder.
#include "platform/files/fileops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/paths/paths.h"

namespace platform {

namespace {
bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

bool FailForPath(const std::string& path, int err) {
  SetLastErrorForPath(path.c_str(), err);
  return false;
}

bool Succeed() {
  SetLastError(kErrorSuccess);
  return true;
}

bool IsReadOnlyFile(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

// Copies the contents and then the permission bits and times of an open file to another.
bool CopyContents(int from, int to, const struct stat& st) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(FileErrorFromErrno(errno));
    if (got == 0) break;
    // write may take only part of the block, so the inner loop sends the rest before the next read
    // reuses the buffer.
    for (ssize_t put = 0; put < got;) {
      ssize_t wrote = write(to, buffer + put, size_t(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return Fail(FileErrorFromErrno(errno));
      put += wrote;
    }
  }
  // The times go last, after all contents are written, because each write would move the
  // modification time again.
  timespec times[2] = {st.st_atim, st.st_mtim};
  if (fchmod(to, st.st_mode & 07777) != 0 || futimens(to, times) != 0) return Fail(FileErrorFromErrno(errno));
  return true;
}

bool CopyMapped(const std::string& from, const std::string& to, bool fail_if_exists) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return FailForPath(from, errno);
  struct stat st;
  // The check is made on the open descriptor, so it concerns the very file that will be read. A
  // folder can be opened for reading, hence the explicit refusal.
  if (fstat(source, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(source);
    return Fail(kErrorAccessDenied);
  }
  struct stat target_st;
  if (stat(to.c_str(), &target_st) == 0) {
    // fail_if_exists decides the code first: a read-only target then gives "file exists", not
    // "access denied".
    if (fail_if_exists || IsReadOnlyFile(target_st) || S_ISDIR(target_st.st_mode)) {
      close(source);
      return Fail(fail_if_exists ? kErrorFileExists : kErrorAccessDenied);
    }
  }
  // With fail_if_exists, O_EXCL also catches a target that appears after the stat above; otherwise
  // O_TRUNC empties the old contents.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC);
  // A new file starts open to its owner only and gets the source's permissions once the contents
  // are in, so others cannot read a partial copy by way of looser bits.
  int target = open(to.c_str(), flags, 0600);
  if (target < 0) {
    int err = errno;
    close(source);
    if (err == EEXIST) return Fail(kErrorFileExists);
    return FailForPath(to, err);
  }
  bool copied = CopyContents(source, target, st);
  close(source);
  // close can report a write error that was held back, so it counts against the copy. When the
  // copy had already failed, its own error code is kept.
  if (close(target) != 0 && copied) copied = Fail(FileErrorFromErrno(errno));
  return copied && Succeed();
}
}  // namespace

bool DeleteFile(std::string_view path) {
  std::optional<std::string> mapped = MapPath(path);
  if (!mapped) return false;
  struct stat st;
  // lstat looks at a symbolic link itself, as unlink does, so the link is removed and its target
  // is neither checked nor touched.
  if (lstat(mapped->c_str(), &st) != 0) return FailForPath(*mapped, errno);
  if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return Fail(kErrorAccessDenied);
  if (unlink(mapped->c_str()) != 0) return FailForPath(*mapped, errno);
  return Succeed();
}

bool MoveFile(std::string_view from, std::string_view to) {
  std::optional<std::string> source = MapPath(from);
  if (!source) return false;
  std::optional<std::string> target = MapPath(to);
  if (!target) return false;
  // RENAME_NOREPLACE joins the check for an existing target and the rename in one step, so a
  // target made at the last moment is not overwritten.
  if (renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0) return Succeed();
  int err = errno;
  if (err == EEXIST) return Fail(kErrorAlreadyExists);
  // ENOENT can mean either path. If the source is there, the target's folder must be missing, and
  // the error is worked out from the target; otherwise it is worked out from the source.
  if (err != EXDEV) return FailForPath(err == ENOENT && access(source->c_str(), F_OK) == 0 ? *target : *source, err);
  struct stat st;
  if (stat(source->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return Fail(kErrorNotSameDevice);
  // The source is deleted only after a complete copy. If that deletion fails, the move reports
  // failure although both files then exist.
  if (!CopyMapped(*source, *target, true)) return false;
  if (unlink(source->c_str()) != 0) return FailForPath(*source, errno);
  return Succeed();
}

bool CopyFile(std::string_view from, std::string_view to, bool fail_if_exists) {
  std::optional<std::string> source = MapPath(from);
  if (!source) return false;
  std::optional<std::string> target = MapPath(to);
  if (!target) return false;
  return CopyMapped(*source, *target, fail_if_exists);
}

bool CreateDirectory(std::string_view path) {
  std::optional<std::string> mapped = MapPath(path);
  if (!mapped) return false;
  if (mkdir(mapped->c_str(), 0777) == 0) return Succeed();
  // mkdir gives EEXIST for any existing entry of that name, a file as well as a folder.
  if (errno == EEXIST) return Fail(kErrorAlreadyExists);
  return FailForPath(*mapped, errno);
}

bool RemoveDirectory(std::string_view path) {
  std::optional<std::string> mapped = MapPath(path);
  if (!mapped) return false;
  if (rmdir(mapped->c_str()) == 0) return Succeed();
  if (errno == ENOTDIR) return Fail(kErrorDirectory);
  if (errno == EEXIST) return Fail(kErrorDirNotEmpty);
  return FailForPath(*mapped, errno);
}

std::string GetCurrentDirectory() {
  char folder[4096];
  // This fails when the current folder has been deleted or its path does not fit the buffer; the
  // caller gets an empty string and the last error.
  if (!getcwd(folder, sizeof folder)) {
    SetLastFileError(errno);
    return "";
  }
  SetLastError(kErrorSuccess);
  return WindowsPath(folder);
}

bool SetCurrentDirectory(std::string_view path) {
  std::optional<std::string> mapped = MapPath(path);
  if (!mapped) return false;
  // The current folder belongs to the whole process, so relative paths in other threads change
  // meaning too.
  if (chdir(mapped->c_str()) != 0) return FailForPath(*mapped, errno);
  return Succeed();
}

}  // namespace platform
