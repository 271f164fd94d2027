// The three burners, their result texts, the dialog that waits for a blank disc, and the
// singletons with their facades.
#include "zov/builtins/disc_burners.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/files/fileops.h"
#include "platform/paths/paths.h"
#include "platform/paths/specialfolders.h"
#include "platform/window/common_dialog_support.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "zov/builtins/burn_library.h"
#include "zov/builtins/disc_recorders.h"
#include "zov/builtins/iso_library.h"
#include "zov/window/window_thread.h"
#include "zov/window/windows.h"

namespace {

constexpr uint32_t kMsgDiscForeground = 32824;
constexpr char kDefaultVolume[] = "BACKUP";

// The disc-mastering result codes, numbered as published, and their names.
constexpr int32_t kImapiFirstSuccess = 0x00040200;
constexpr int32_t kImapiFirstFailure = static_cast<int32_t>(0x8004020Bu);
constexpr const char* kImapiSuccessNames[] = {"IMAPI_S_PROPERTIESIGNORED", "IMAPI_S_BUFFER_TO_SMALL"};
constexpr const char* kImapiFailureNames[] = {"IMAPI_E_NOTOPENED",
                                              "IMAPI_E_NOTINITIALIZED",
                                              "IMAPI_E_USERABORT",
                                              "IMAPI_E_GENERIC",
                                              "IMAPI_E_MEDIUM_NOTPRESENT",
                                              "IMAPI_E_MEDIUM_INVALIDTYPE",
                                              "IMAPI_E_DEVICE_NOPROPERTIES",
                                              "IMAPI_E_DEVICE_NOTACCESSIBLE",
                                              "IMAPI_E_DEVICE_NOTPRESENT",
                                              "IMAPI_E_DEVICE_INVALIDTYPE",
                                              "IMAPI_E_INITIALIZE_WRITE",
                                              "IMAPI_E_INITIALIZE_ENDWRITE",
                                              "IMAPI_E_FILESYSTEM",
                                              "IMAPI_E_FILEACCESS",
                                              "IMAPI_E_DISCINFO",
                                              "IMAPI_E_TRACKNOTOPEN",
                                              "IMAPI_E_TRACKOPEN",
                                              "IMAPI_E_DISCFULL",
                                              "IMAPI_E_BADJOLIETNAME",
                                              "IMAPI_E_INVALIDIMAGE",
                                              "IMAPI_E_NOACTIVEFORMAT",
                                              "IMAPI_E_NOACTIVERECORDER",
                                              "IMAPI_E_WRONGFORMAT",
                                              "IMAPI_E_ALREADYOPEN",
                                              "IMAPI_E_WRONGDISC",
                                              "IMAPI_E_FILEEXISTS",
                                              "IMAPI_E_STASHINUSE",
                                              "IMAPI_E_DEVICE_STILL_IN_USE",
                                              "IMAPI_E_LOSS_OF_STREAMING",
                                              "IMAPI_E_COMPRESSEDSTASH",
                                              "IMAPI_E_ENCRYPTEDSTASH",
                                              "IMAPI_E_NOTENOUGHDISKFORSTASH",
                                              "IMAPI_E_REMOVABLESTASH",
                                              "IMAPI_E_CANNOT_WRITE_TO_MEDIA",
                                              "IMAPI_E_TRACK_NOT_BIG_ENOUGH",
                                              "IMAPI_E_BOOTIMAGE_AND_NONBLANK_DISC"};

constexpr int32_t ImapiFailure(int32_t index) { return kImapiFirstFailure + index; }
constexpr int32_t kImapiNotInitialized = ImapiFailure(1);
constexpr int32_t kImapiUserAbort = ImapiFailure(2);
constexpr int32_t kImapiGeneric = ImapiFailure(3);
constexpr int32_t kImapiMediumNotPresent = ImapiFailure(4);
constexpr int32_t kImapiDeviceNotAccessible = ImapiFailure(7);
constexpr int32_t kImapiDeviceNotPresent = ImapiFailure(8);
constexpr int32_t kImapiFileAccess = ImapiFailure(13);
constexpr int32_t kImapiDiscFull = ImapiFailure(17);
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);

// The system error codes the DVD burner answers.
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorInvalidHandle = 6;
constexpr int32_t kErrorNotReady = 21;
constexpr int32_t kErrorWriteFault = 29;
constexpr int32_t kErrorNotSupported = 50;
constexpr int32_t kErrorOpenFailed = 110;
constexpr int32_t kErrorDiskFull = 112;
constexpr int32_t kErrorBadArguments = 160;
constexpr int32_t kErrorEmpty = 4306;
constexpr size_t kLongestDvdSourcePath = 256;

std::string ImapiResultText(int32_t result) {
  constexpr auto kSuccesses = static_cast<int32_t>(std::size(kImapiSuccessNames));
  constexpr auto kFailures = static_cast<int32_t>(std::size(kImapiFailureNames));
  if (result >= kImapiFirstSuccess && result < kImapiFirstSuccess + kSuccesses)
    return kImapiSuccessNames[result - kImapiFirstSuccess];
  if (result >= kImapiFirstFailure && result < kImapiFirstFailure + kFailures)
    return kImapiFailureNames[result - kImapiFirstFailure];
  return ErrorName(result);
}

int32_t LastError() { return static_cast<int32_t>(platform::GetLastError()); }

// Deletes every entry of the folder; the first failure stops and is the result.
int32_t EmptyFolder(const std::string& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) entries.push_back(entry.path());
  for (const auto& entry : entries) {
    std::filesystem::remove_all(entry, error);
    if (error) return static_cast<int32_t>(platform::FileErrorFromErrno(error.value()));
  }
  return 0;
}

// The dialog that asks for a blank disc while the recorder has none: it looks again every
// second and closes by itself once one is there. True when a blank disc arrived; false for
// Cancel. Where nobody sees the dialog, the answer policy decides, and a blank disc must be
// there by then.
struct WaitDialogText {
  const char* caption;
  const char* insert;
  const char* cancel;
};
constexpr WaitDialogText kBlankCdDialog = {
    "Please Insert a Blank CD", "Please insert a blank writeable CD into the drive and close the drive door.",
    "To cancel the CD Burn click the cancel button."};
constexpr WaitDialogText kBlankDvdDialog = {
    "Please Insert a Blank DVD", "Please insert a blank writeable DVD into the drive and close the drive door.",
    "To cancel the DVD Burn click the cancel button."};
constexpr uint64_t kLookAgainTimer = 1;
constexpr uint32_t kLookAgainMs = 1000;

platform::DialogTemplate WaitTemplate(const WaitDialogText& text) {
  using platform::Item;
  platform::DialogTemplate t{text.caption, 380, 120, {}};
  t.items.push_back(Item(platform::kStaticClass, text.insert, -1, 0, 12, 12, 356, 36));
  t.items.push_back(Item(platform::kStaticClass, text.cancel, -1, 0, 12, 52, 356, 20));
  t.items.push_back(Item(platform::kButtonClass, "Cancel", platform::IDCANCEL,
                         platform::BS_DEFPUSHBUTTON | platform::WS_TABSTOP, 286, 82, 82, 26));
  return t;
}

platform::HWND OwnerWindow() {
  OWindow* w = CurrentOutputWindow();
  return w ? w->hwnd : 0;
}

bool AwaitBlankDiscDialog(const WaitDialogText& text, const std::function<bool()>& blank_disc) {
  const std::string body = std::string(text.insert) + " " + text.cancel;
  platform::UnseenAnswer unseen = platform::AnswerWhenUnseen(text.caption, body);
  if (!unseen.show) return platform::UnseenDialogAnswer(text.caption, unseen) == platform::IDOK && blank_disc();
  auto proc = [&](platform::HWND dialog, uint32_t message, platform::WPARAM wParam, platform::LPARAM,
                  platform::LRESULT*) {
    if (message == platform::WM_INITDIALOG) {
      platform::ListOpenDialog({dialog, text.caption, body, {platform::IDCANCEL}, platform::IDCANCEL, nullptr});
      platform::SetTimer(dialog, kLookAgainTimer, kLookAgainMs);
      return true;
    }
    if (message == platform::WM_TIMER && wParam == kLookAgainTimer && blank_disc()) {
      platform::EndDialog(dialog, platform::IDOK);
      return true;
    }
    if (message == platform::WM_COMMAND && platform::LoWord(wParam) == platform::IDCANCEL) {
      platform::EndDialog(dialog, platform::IDCANCEL);
      return true;
    }
    return false;
  };
  return platform::DialogBoxIndirect(OwnerWindow(), WaitTemplate(text), proc, 0) == platform::IDOK;
}

class CBurner {
 public:
  virtual ~CBurner() = default;
  // Each of these answers the result and keeps it as the last one (0 for success).
  virtual int32_t AddFile(std::string_view path) = 0;
  virtual int32_t Burn(const BurnRequest& request) = 0;
  virtual int32_t ClearFiles() = 0;
  virtual std::string DriveName() const = 0;
  virtual std::string ErrorText() const = 0;
  virtual bool IsReady() const = 0;

 protected:
  int32_t Keep(int32_t result) {
    result_ = result;
    return result;
  }
  int32_t result_ = 0;
};

// The two burners that stage copies in the staging folder and burn what it holds, with
// the disc-mastering result texts. Ready with the libraries, a recorder and the folder.
class StagingBurner : public CBurner {
 public:
  StagingBurner() : recorders_(FindRecorders()) {
    if (!LoadBurnLibrary() || !LoadIsoLibrary()) {
      Keep(kImapiNotInitialized);
      return;
    }
    if (recorders_.empty()) {
      Keep(kImapiDeviceNotPresent);
      return;
    }
    std::optional<std::string> folder =
        platform::SpecialFolderPath(platform::kCsidlCdBurnArea | platform::kCsidlFlagCreate, true);
    if (!folder) {
      Keep(LastError());
      return;
    }
    folder_ = *folder;
  }

  // A copy of the file in the staging folder under its own name, replacing one there.
  int32_t AddFile(std::string_view path) override {
    if (path.empty()) return Keep(kInvalidArgument);
    std::optional<std::string> source = platform::MapPath(path);
    if (!source) return Keep(LastError());
    bool copied = platform::CopyFile(
        path, platform::WindowsPath(folder_ + "/" + std::filesystem::path(*source).filename().string()), false);
    return Keep(copied ? 0 : LastError());
  }
  int32_t ClearFiles() override { return Keep(EmptyFolder(folder_)); }
  std::string ErrorText() const override { return ImapiResultText(result_); }
  bool IsReady() const override { return !folder_.empty(); }

  std::string StagePath() const { return platform::WindowsPath(folder_) + "\\"; }

 protected:
  // Burns the staging folder's content on the recorder; an empty folder has nothing to burn.
  // The folder is emptied after a good burn.
  int32_t BurnStaged(const std::string& volume, bool simulate, bool eject, BurnWatcher& watcher,
                     int32_t no_blank_disc) {
    DiscImage image{volume, {}};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) image.paths.push_back(entry.path());
    if (image.paths.empty()) return Keep(kErrorEmpty);
    std::sort(image.paths.begin(), image.paths.end());
    switch (WriteDisc(recorders_.front(), image, simulate, eject, watcher).outcome) {
      case BurnOutcome::kWritten: return Keep(ClearFiles());
      case BurnOutcome::kNoLibrary: return Keep(kImapiNotInitialized);
      case BurnOutcome::kNotAccessible: return Keep(kImapiDeviceNotAccessible);
      case BurnOutcome::kNoBlankDisc: return Keep(no_blank_disc);
      case BurnOutcome::kImageFailed: return Keep(kImapiFileAccess);
      case BurnOutcome::kNoSpace: return Keep(kImapiDiscFull);
      case BurnOutcome::kWriteFailed: break;
    }
    return Keep(kImapiGeneric);
  }

  std::vector<Recorder> recorders_;

 private:
  std::string folder_;  // Linux path
};

// The shell's way: the content goes to the first recorder as it is, without waiting for a
// disc, without progress, under the volume name "BACKUP"; the request's settings are not
// its to take.
class CShellBurner : public StagingBurner {
 public:
  int32_t Burn(const BurnRequest&) override {
    struct : BurnWatcher {
      bool AwaitBlankDisc(const std::function<bool()>&) override { return false; }
      void Progress(BurnStage, int64_t, int64_t) override {}
    } watcher;
    return BurnStaged(kDefaultVolume, false, false, watcher, kImapiMediumNotPresent);
  }
  std::string DriveName() const override { return std::string(1, recorders_.front().letter); }
};

// The mastering way's progress: while writing, the share written less one (0 to 95); 100
// once the disc is being closed.
class MasteringProgress : public BurnWatcher {
 public:
  explicit MasteringProgress(int32_t* progress) : progress_(progress) {}
  bool AwaitBlankDisc(const std::function<bool()>& blank_disc) override {
    bool arrived = AwaitBlankDiscDialog(kBlankCdDialog, blank_disc);
    SendDiscForeground(true);
    return arrived;
  }
  void Progress(BurnStage stage, int64_t done, int64_t total) override {
    if (!progress_) return;
    if (stage == BurnStage::kWriting)
      *progress_ = total == 0 ? 1 : static_cast<int32_t>(std::clamp<int64_t>(done * 100 / total - 1, 0, 95));
    else if (stage == BurnStage::kClosing || stage == BurnStage::kDone)
      *progress_ = 100;
  }

 private:
  int32_t* progress_;
};

class CDiscMaster : public StagingBurner {
 public:
  int32_t Burn(const BurnRequest& request) override {
    MasteringProgress watcher(request.progress);
    return BurnStaged(request.volume.value_or(kDefaultVolume), request.simulate, true, watcher, kImapiUserAbort);
  }
  std::string DriveName() const override {
    std::string letters;
    for (const Recorder& recorder : recorders_) letters += recorder.letter;
    return letters;
  }
};

// The DVD burner's progress in its phases: 0 while the recorder is made ready, 10 when the
// writing starts and 85 % of the share written less one while it goes on (10 to 95), 95
// while the disc is closed.
class DvdProgress : public BurnWatcher {
 public:
  explicit DvdProgress(int32_t* progress) : progress_(progress) {}
  bool AwaitBlankDisc(const std::function<bool()>& blank_disc) override {
    return AwaitBlankDiscDialog(kBlankDvdDialog, blank_disc);
  }
  void Progress(BurnStage stage, int64_t done, int64_t total) override {
    if (!progress_) return;
    switch (stage) {
      case BurnStage::kStarting: *progress_ = 0; break;
      case BurnStage::kWriting: {
        int64_t percent = total == 0 ? 0 : done * 100 / total;
        *progress_ = static_cast<int32_t>(std::clamp<int64_t>(percent * 85 / 100 - 1, 10, 95));
        break;
      }
      case BurnStage::kClosing:
      case BurnStage::kDone: *progress_ = 95; break;
    }
  }

 private:
  int32_t* progress_;
};

// The DVD burner: a list of the files, burnt on the first DVD writer. Its failure texts are
// the burning library's own where it gave one, else the system error's name; without the
// libraries it is not ready, and says so by the initialisation failure's name.
class CNeroDVDBurner : public CBurner {
 public:
  CNeroDVDBurner() : ready_(LoadBurnLibrary() && LoadIsoLibrary()) {
    if (!ready_) {
      library_text_ = "NEROAPI_INIT_UNSPECIFIED_ERROR";
      return;
    }
    for (const Recorder& recorder : FindRecorders())
      if (recorder.writes_dvd) writers_.push_back(recorder);
  }

  int32_t AddFile(std::string_view path) override {
    library_text_.clear();
    if (path.empty()) return Keep(kErrorBadArguments);
    std::optional<std::string> source = platform::MapPath(path);
    if (!source) return Keep(LastError());
    std::string full_path = std::filesystem::absolute(*source).lexically_normal();
    if (platform::WindowsPath(full_path).size() > kLongestDvdSourcePath) return Keep(kErrorNotSupported);
    platform::FileHandle file =
        platform::OpenFile(path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
    if (file == platform::kInvalidFile) return Keep(LastError());
    platform::CloseFile(file);
    files_.push_back(full_path);
    return Keep(0);
  }

  int32_t Burn(const BurnRequest& request) override {
    library_text_.clear();
    if (files_.empty()) return Keep(kErrorEmpty);
    if (writers_.empty()) return Keep(kErrorFileNotFound);
    DvdProgress watcher(request.progress);
    BurnResult result = WriteDisc(writers_.front(), {request.volume.value_or(kDefaultVolume), files_}, request.simulate,
                                  false, watcher);
    if (request.progress) *request.progress = 100;
    library_text_ = result.message;
    switch (result.outcome) {
      case BurnOutcome::kWritten: return Keep(0);
      case BurnOutcome::kNoBlankDisc: return Keep(kErrorInvalidHandle);
      case BurnOutcome::kNoSpace:
        platform::MessageBox(OwnerWindow(), "There is not enough space available to burn the image", "CD Burner Prompt",
                             platform::MB_OK);
        return Keep(kErrorDiskFull);
      case BurnOutcome::kNoLibrary:
      case BurnOutcome::kNotAccessible: return Keep(kErrorNotReady);
      case BurnOutcome::kImageFailed: return Keep(kErrorOpenFailed);
      case BurnOutcome::kWriteFailed: break;
    }
    return Keep(kErrorWriteFault);
  }

  int32_t ClearFiles() override {
    files_.clear();
    return Keep(0);
  }
  std::string DriveName() const override {
    std::string letters;
    for (const Recorder& writer : writers_) letters += writer.letter;
    return letters;
  }
  std::string ErrorText() const override { return library_text_.empty() ? ErrorName(result_) : library_text_; }
  bool IsReady() const override { return ready_; }

 private:
  bool ready_;
  std::vector<Recorder> writers_;
  std::vector<std::string> files_;  // Linux paths
  std::string library_text_;
};

// A window's end lets go of the burners from the first one made on.
void ReleaseWithWindows() {
  static std::once_flag hooked;
  std::call_once(hooked, [] { SetDestroyOWindowRelease(ReleaseBurners); });
}

// A process-wide burner: made by the first facade that needs it (on the interpreter
// thread), let go of by a burn, by a window's end (on its thread) and by the end of the run.
// A burner let go of while a facade still works with it lives until that facade is done.
template <typename Burner>
class Singleton {
 public:
  // The burner, made when there is none; null, with its failure text, when a new one is
  // not ready.
  std::shared_ptr<Burner> Get(std::string* failure) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (burner_) return burner_;
    }
    ReleaseWithWindows();
    auto made = std::make_shared<Burner>();
    if (!made->IsReady()) {
      if (failure) *failure = made->ErrorText();
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    burner_ = made;
    return made;
  }
  void Release() {
    std::shared_ptr<Burner> released;
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(burner_);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Burner> burner_;
};

Singleton<CShellBurner>& ShellBurners() {
  static auto* singleton = new Singleton<CShellBurner>;
  return *singleton;
}
Singleton<CDiscMaster>& DiscMasters() {
  static auto* singleton = new Singleton<CDiscMaster>;
  return *singleton;
}
Singleton<CNeroDVDBurner>& DvdBurners() {
  static auto* singleton = new Singleton<CNeroDVDBurner>;
  return *singleton;
}

template <typename Burner>
std::string BurnThrough(Singleton<Burner>& singleton, const BurnRequest& request) {
  std::string failure;
  std::shared_ptr<Burner> burner = singleton.Get(&failure);
  if (!burner) return failure;
  if (burner->Burn(request) != 0) failure = burner->ErrorText();
  singleton.Release();
  return failure;
}

template <typename Burner>
std::string AddFileThrough(Singleton<Burner>& singleton, std::string_view path) {
  std::string failure;
  std::shared_ptr<Burner> burner = singleton.Get(&failure);
  if (!burner) return failure;
  return burner->AddFile(path) == 0 ? "" : burner->ErrorText();
}

template <typename Burner>
std::string DriveNameThrough(Singleton<Burner>& singleton) {
  std::shared_ptr<Burner> burner = singleton.Get(nullptr);
  return burner ? burner->DriveName() : "";
}

template <typename Burner>
std::string LastErrorThrough(Singleton<Burner>& singleton) {
  std::string failure;
  std::shared_ptr<Burner> burner = singleton.Get(&failure);
  return burner ? burner->ErrorText() : failure;
}

template <typename Burner>
void ClearFilesThrough(Singleton<Burner>& singleton) {
  if (std::shared_ptr<Burner> burner = singleton.Get(nullptr)) burner->ClearFiles();
}

}  // namespace

void SendDiscForeground(bool on) {
  if (platform::HWND owner = OwnerWindow()) platform::SendMessage(owner, kMsgDiscForeground, on ? 1 : 0, 0);
}

std::string ShellBurnerBurn() { return BurnThrough(ShellBurners(), {}); }
std::string ShellBurnerAddFile(std::string_view path) { return AddFileThrough(ShellBurners(), path); }
std::string DiscMasterBurn(const BurnRequest& request) { return BurnThrough(DiscMasters(), request); }
std::string DiscMasterAddFile(std::string_view path) { return AddFileThrough(DiscMasters(), path); }
std::string NeroDvdBurn(const BurnRequest& request) { return BurnThrough(DvdBurners(), request); }
std::string NeroDvdAddFile(std::string_view path) { return AddFileThrough(DvdBurners(), path); }

void DiscMasterClearFiles() { ClearFilesThrough(DiscMasters()); }
void NeroDvdClearFiles() { ClearFilesThrough(DvdBurners()); }

std::string ShellBurnerDriveName() { return DriveNameThrough(ShellBurners()); }
std::string DiscMasterDriveName() { return DriveNameThrough(DiscMasters()); }
std::string NeroDvdDriveName() { return DriveNameThrough(DvdBurners()); }

std::string ShellBurnerLastError() { return LastErrorThrough(ShellBurners()); }
std::string DiscMasterLastError() { return LastErrorThrough(DiscMasters()); }
std::string NeroDvdLastError() { return LastErrorThrough(DvdBurners()); }

std::string ShellBurnerStagePath() {
  std::shared_ptr<CShellBurner> burner = ShellBurners().Get(nullptr);
  return burner ? burner->StagePath() : "";
}

void ReleaseShellBurner() { ShellBurners().Release(); }
void ReleaseDiscMaster() { DiscMasters().Release(); }
void ReleaseNeroDvdBurner() { DvdBurners().Release(); }

void ReleaseBurners() {
  ReleaseDiscMaster();
  ReleaseShellBurner();
  ReleaseNeroDvdBurner();
}
