// Registry files: where they are, who may write them, whole reads and atomic rewrites.
#include "platform/registry/regstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/base/desktopfolder.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/registry/registry.h"

namespace platform {

namespace {

// The choice is made anew on each call, so a "registry" folder that appears under the desktop
// folder moves both roots there from the next call on.
std::string RegistryFolder(RegistryRoot root) {
  std::string desktop = DesktopFolder() + "/registry";
  struct stat st;
  if (stat(desktop.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return desktop;
  if (root == RegistryRoot::kLocalMachine) return "/var/lib/tarvo/registry";
  const char* config = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  // An empty variable counts as unset. With neither one set, the user's root lands in
  // /tmp/.config/tarvo/registry.
  std::string base = config && *config ? config : std::string(home && *home ? home : "/tmp") + "/.config";
  return base + "/tarvo/registry";
}

const char* FileName(RegistryRoot root) { return root == RegistryRoot::kCurrentUser ? "user.reg" : "machine.reg"; }

// New files of the user's root are the user's alone; the machine's root is readable by all.
mode_t NewFileMode(RegistryRoot root) { return root == RegistryRoot::kCurrentUser ? 0600 : 0644; }

// One permission class decides, as in the kernel: the owner's bits for the owner, else the
// group's, else the others'. A file of mode 0060 owned by the caller is therefore not writable,
// even when the caller is in its group.
bool ModeAllowsWrite(const struct stat& st) {
  if (st.st_uid == geteuid()) return st.st_mode & S_IWUSR;
  bool in_group = st.st_gid == getegid();
  if (!in_group) {
    int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<size_t>(count) : 0);
    if (count > 0 && getgroups(count, groups.data()) == count)
      for (gid_t group : groups) in_group = in_group || group == st.st_gid;
  }
  return st.st_mode & (in_group ? S_IWGRP : S_IWOTH);
}

bool PathAllowsWrite(const std::string& path) {
  struct stat st;
  // A missing file counts as writable because the write would make it; any other failure of stat
  // counts as a refusal.
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  // Both tests are needed. The mode bits bind the superuser, whom faccessat would let through, and
  // faccessat sees what the bits don't show, such as a read-only mount.
  return ModeAllowsWrite(st) && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Makes the outer folders first, starting after the leading slash. Their failures are ignored,
// since a folder that is really missing makes the last mkdir fail.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

uint32_t ReadWhole(const std::string& path, std::string* text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file reads as empty text without an error, which ParseInto then turns into a fresh
  // root.
  if (fd < 0) return errno == ENOENT ? 0 : FileErrorFromErrno(errno);
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(got));
  // errno is taken before close, which may change it.
  uint32_t error = got < 0 ? FileErrorFromErrno(errno) : 0;
  close(fd);
  return error;
}

// A root without a file yet holds the key "Software", as every Windows root does.
uint32_t ParseInto(const std::string& text, std::unique_ptr<RegistryKey>* tree) {
  std::optional<std::unique_ptr<RegistryKey>> parsed = ParseRegistryText(text);
  if (!parsed) return kErrorBadDb;
  *tree = std::move(*parsed);
  bool made;
  // Only an empty text gets the key. A written file has at least its header line, so a "Software"
  // key that was deleted does not come back.
  if (text.empty()) (*tree)->AddSubkey("Software", &made);
  return 0;
}

// Writes text to a new file beside path and renames it over path, keeping the old file's
// permission bits.
uint32_t ReplaceFile(const std::string& folder, const std::string& path, const std::string& text, mode_t mode) {
  struct stat old;
  // The mode passed in counts only for the first write of a root.
  if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  std::string fresh = path + ".new";
  // O_TRUNC drops what an interrupted write may have left. The fixed name is enough because
  // UpdateRegistry calls this under the writer's lock.
  int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return FileErrorFromErrno(errno);
  // The umask may have narrowed the mode given to open, and a leftover file keeps its old one, so
  // the mode is set again exactly.
  uint32_t error = fchmod(fd, mode) == 0 ? 0 : FileErrorFromErrno(errno);
  for (size_t done = 0; error == 0 && done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno != EINTR) error = FileErrorFromErrno(errno);
    if (put > 0) done += static_cast<size_t>(put);
  }
  // The bytes must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (error == 0 && fsync(fd) != 0) error = FileErrorFromErrno(errno);
  close(fd);
  if (error == 0 && rename(fresh.c_str(), path.c_str()) != 0) error = FileErrorFromErrno(errno);
  if (error != 0) {
    unlink(fresh.c_str());
    return error;
  }
  // Syncing the folder makes the rename itself durable. A failure here is not reported, as the new
  // file is already in place.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}

}  // namespace

std::string RegistryFilePath(RegistryRoot root) { return RegistryFolder(root) + "/" + FileName(root); }

// Takes no lock: the rename in ReplaceFile lets a reader open either the old file or the new one.
// On an error *tree is left as it was.
uint32_t LoadRegistry(RegistryRoot root, std::unique_ptr<RegistryKey>* tree) {
  std::string text;
  uint32_t error = ReadWhole(RegistryFilePath(root), &text);
  return error != 0 ? error : ParseInto(text, tree);
}

bool MayWriteRegistry(RegistryRoot root) {
  std::string folder = RegistryFolder(root);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return root == RegistryRoot::kCurrentUser && MakeFolders(folder);
  // The folder counts too, because the new file is made in it and renamed there.
  return PathAllowsWrite(folder) && PathAllowsWrite(folder + "/" + FileName(root));
}

uint32_t UpdateRegistry(RegistryRoot root, const std::function<uint32_t(RegistryKey* tree)>& change) {
  if (!MayWriteRegistry(root)) return kErrorAccessDenied;
  std::string folder = RegistryFolder(root);
  std::string path = folder + "/" + FileName(root);
  // The lock lives in a file of its own: the registry file itself is replaced by each write.
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, NewFileMode(root));
  if (lock < 0) return FileErrorFromErrno(errno);
  uint32_t error = LockRegion(lock, 0, 1, LockMode::kExclusive, true) ? 0 : GetLastError();
  std::string text;
  std::unique_ptr<RegistryKey> tree;
  // Reading must wait until the lock is held. A tree read earlier could lack another writer's
  // change, and writing it back would lose that change.
  if (error == 0) error = ReadWhole(path, &text);
  if (error == 0) error = ParseInto(text, &tree);
  if (error == 0) error = change(tree.get());
  if (error == 0) error = ReplaceFile(folder, path, RegistryText(*tree), NewFileMode(root));
  close(lock);  // releases the lock with the last descriptor of its open file description
  return error;
}

}  // namespace platform
