// Finding the recorders, and a burn: the recorder opened, a blank disc waited for, the
// Joliet image made by the image library as the burning library's data source, the disc
// written and its progress followed.
#include "zov/builtins/disc_recorders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/base/cp1252.h"
#include "platform/paths/paths.h"
#include "platform/threads/waitable.h"
#include "zov/builtins/burn_library.h"
#include "zov/builtins/iso_library.h"

namespace {

constexpr char kStdioPrefix[] = "stdio:";
constexpr size_t kVolumeNameLength = 32;
constexpr int kGrabRetries = 5;
constexpr uint32_t kGrabRetryMs = 1000;
constexpr uint32_t kProgressPollMs = 100;
// The burning library's code for a write refused while an operation is still going on.
constexpr int kOperationStillGoingOn = 0x20102;
constexpr int kWriteRetries = 50;
constexpr uint32_t kWriteRetryMs = 100;

char UpperLetter(std::string_view name) {
  if (name.size() == 2 && name[1] == ':') name.remove_suffix(1);
  if (name.size() != 1) return 0;
  char c = name[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? c : 0;
}

// The setting's recorders, each counted as a CD and DVD writer; a later entry for a letter
// wins.
std::vector<Recorder> ConfiguredRecorders() {
  std::vector<Recorder> recorders;
  const char* setting = std::getenv("TARVO_RECORDERS");
  for (const auto& [name, address] : platform::SettingEntries(setting ? setting : "", ';')) {
    char letter = UpperLetter(name);
    if (!letter) continue;
    std::erase_if(recorders, [letter](const Recorder& r) { return r.letter == letter; });
    recorders.push_back({letter, address, true, true});
  }
  return recorders;
}

// The writers among the drives the library finds, without letters. Scanning leaves no
// drive held.
std::vector<Recorder> FoundRecorders(const BurnLibrary& burn) {
  burn::burn_drive_info* infos = nullptr;
  unsigned int count = 0;
  int scanned;
  while ((scanned = burn.scan(&infos, &count)) == 0) platform::Sleep(10);
  std::vector<Recorder> found;
  if (scanned < 0) return found;
  for (unsigned int i = 0; i < count; ++i) {
    char address[BURN_DRIVE_ADR_LEN];
    bool writes_cd = infos[i].write_cdr || infos[i].write_cdrw;
    bool writes_dvd = infos[i].write_dvdr || infos[i].write_dvdram;
    if ((writes_cd || writes_dvd) && burn.driveAddress(&infos[i], address) > 0)
      found.push_back({0, address, writes_cd, writes_dvd});
  }
  burn.freeDriveInfo(infos);
  return found;
}

bool LetterTaken(char letter, const std::vector<Recorder>& recorders) {
  if (platform::ProcessPathMapper().drives().contains(letter)) return true;
  return std::any_of(recorders.begin(), recorders.end(), [letter](const Recorder& r) { return r.letter == letter; });
}

// The last of the failures the burning library queued since the last call: its code (0
// for none) and its text in cp1252.
struct LibraryMessage {
  int code = 0;
  std::string text;
};

LibraryMessage LastMessage(const BurnLibrary& burn) {
  LibraryMessage last;
  char text[BURN_MSGS_MESSAGE_LEN];
  char severity[80];
  int code = 0, os_errno = 0;
  while (burn.obtainMessage(const_cast<char*>("ALL"), &code, text, &os_errno, severity) == 1)
    last = {code, platform::Utf8ToCp1252(text)};
  return last;
}

// The recorder opened exclusively for the burn, and given back (ejecting the disc when
// asked) at the end.
class GrabbedDrive {
 public:
  GrabbedDrive(const BurnLibrary& burn, const std::string& address) : burn_(burn) {
    for (int attempt = 0;; ++attempt) {
      burn::burn_drive_info* infos = nullptr;
      if (burn.grab(&infos, const_cast<char*>(address.c_str()), 1) == 1) {
        infos_ = infos;
        return;
      }
      if (attempt == kGrabRetries) return;
      platform::Sleep(kGrabRetryMs);
    }
  }
  ~GrabbedDrive() {
    if (!infos_) return;
    burn_.release(infos_[0].drive, eject_ ? 1 : 0);
    burn_.freeDriveInfo(infos_);
  }
  GrabbedDrive(const GrabbedDrive&) = delete;
  GrabbedDrive& operator=(const GrabbedDrive&) = delete;

  burn::burn_drive* drive() const { return infos_ ? infos_[0].drive : nullptr; }
  void EjectAtEnd() { eject_ = true; }

 private:
  const BurnLibrary& burn_;
  burn::burn_drive_info* infos_ = nullptr;
  bool eject_ = false;
};

// A blank disc that may be written: an image file stands for one unless it is read-only.
bool HoldsBlankDisc(const BurnLibrary& burn, burn::burn_drive* drive, const std::string& address) {
  if (address.starts_with(kStdioPrefix)) {
    struct stat st;
    if (stat(address.c_str() + sizeof kStdioPrefix - 1, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
      return false;
  }
  burn.reassess(drive, 0);
  return burn.discStatus(drive) == burn::BURN_DISC_BLANK;
}

// The image as the burning library's data source: the image library writes it while the
// disc is written.
class ImageSource {
 public:
  ImageSource(const IsoLibrary& iso, const DiscImage& content) : iso_(iso) {
    std::string volume = platform::Cp1252ToUtf8(std::string_view(content.volume).substr(0, kVolumeNameLength));
    if (!Check(iso.imageNew(volume.c_str(), &image_))) return;
    IsoDir* root = iso.root(image_);
    for (const std::string& path : content.paths) {
      std::string name = std::filesystem::path(path).filename();
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        IsoDir* folder = nullptr;
        if (!Check(iso.addDirectory(root, name.c_str(), &folder)) ||
            !Check(iso.addDirectoryContent(image_, folder, path.c_str())))
          return;
      } else if (!Check(iso.addNode(image_, root, name.c_str(), path.c_str(), nullptr))) {
        return;
      }
    }
    // Joliet names go without the version suffix ";1", as the files are named on disk.
    constexpr int kOmitJolietVersions = 2;
    if (!Check(iso.optionsNew(&options_, 0)) || !Check(iso.setJoliet(options_, 1)) ||
        !Check(iso.omitVersionNumbers(options_, kOmitJolietVersions)))
      return;
    Check(iso.burnSource(image_, options_, &source_));
  }
  ~ImageSource() {
    if (options_) iso_.optionsFree(options_);
    if (image_) iso_.imageUnref(image_);
  }
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  // The source (its one reference goes to the caller), or null with error() telling why.
  burn::burn_source* TakeSource() {
    burn::burn_source* source = reinterpret_cast<burn::burn_source*>(source_);
    source_ = nullptr;
    return source;
  }
  const std::string& error() const { return error_; }

 private:
  bool Check(int result) {
    if (result >= 0) return true;
    if (error_.empty()) error_ = platform::Utf8ToCp1252(iso_.errorText(result));
    return false;
  }

  const IsoLibrary& iso_;
  IsoImage* image_ = nullptr;
  IsoWriteOpts* options_ = nullptr;
  burn_source* source_ = nullptr;
  std::string error_;
};

// The disc of one data track and what the burning library writes it with, freed together.
class DiscLayout {
 public:
  DiscLayout(const BurnLibrary& burn, burn::burn_drive* drive, burn::burn_source* source, bool simulate)
      : burn_(burn),
        disc_(burn.discCreate()),
        session_(burn.sessionCreate()),
        track_(burn.trackCreate()),
        options_(burn.optionsNew(drive)) {
    burn.addSession(disc_, session_, BURN_POS_END);
    burn.defineData(track_, 0, 0, 0, BURN_MODE1);
    burn.setSource(track_, source);
    burn.addTrack(session_, track_, BURN_POS_END);
    burn.setSimulate(options_, simulate ? 1 : 0);
    burn.setUnderrunProof(options_, 1);
    burn.setPerformOpc(options_, 0);
  }
  ~DiscLayout() {
    burn_.optionsFree(options_);
    burn_.trackFree(track_);
    burn_.sessionFree(session_);
    burn_.discFree(disc_);
  }
  DiscLayout(const DiscLayout&) = delete;
  DiscLayout& operator=(const DiscLayout&) = delete;

  burn::burn_disc* disc() const { return disc_; }
  burn::burn_write_opts* options() const { return options_; }

 private:
  const BurnLibrary& burn_;
  burn::burn_disc* disc_;
  burn::burn_session* session_;
  burn::burn_track* track_;
  burn::burn_write_opts* options_;
};

BurnStage StageOf(burn::burn_drive_status status) {
  switch (status) {
    case burn::BURN_DRIVE_WRITING_LEADOUT:
    case burn::BURN_DRIVE_CLOSING_TRACK:
    case burn::BURN_DRIVE_CLOSING_SESSION: return BurnStage::kClosing;
    case burn::BURN_DRIVE_SPAWNING:
    case burn::BURN_DRIVE_GRABBING:
    case burn::BURN_DRIVE_FORMATTING: return BurnStage::kStarting;
    default: return BurnStage::kWriting;
  }
}

// Writes and follows the write until the drive is idle again. A write the library refuses
// because the writer of an earlier, failed burn is still ending is tried again once that
// writer is gone. The failure's text, or none when the image was written.
std::optional<std::string> Write(const BurnLibrary& burn, burn::burn_drive* drive, const DiscLayout& layout,
                                 BurnWatcher& watcher) {
  for (int attempt = 0;; ++attempt) {
    burn.write(layout.options(), layout.disc());
    burn::burn_progress progress{};
    burn::burn_drive_status status;
    while ((status = burn.driveStatus(drive, &progress)) != burn::BURN_DRIVE_IDLE) {
      BurnStage stage = StageOf(status);
      if (stage == BurnStage::kWriting)
        watcher.Progress(stage, progress.sector, progress.sectors);
      else
        watcher.Progress(stage, 0, 0);
      platform::Sleep(status == burn::BURN_DRIVE_SPAWNING ? 1 : kProgressPollMs);
    }
    LibraryMessage failure = LastMessage(burn);
    if (failure.code == kOperationStillGoingOn && attempt < kWriteRetries) {
      platform::Sleep(kWriteRetryMs);
      continue;
    }
    if (burn.wroteWell(drive) && failure.code == 0) return std::nullopt;
    return failure.text;
  }
}

}  // namespace

std::vector<Recorder> FindRecorders() {
  std::vector<Recorder> recorders = ConfiguredRecorders();
  if (const BurnLibrary* burn = LoadBurnLibrary()) {
    for (Recorder& found : FoundRecorders(*burn)) {
      auto named = std::find_if(recorders.begin(), recorders.end(),
                                [&found](const Recorder& r) { return r.address == found.address; });
      if (named != recorders.end()) {
        named->writes_cd = found.writes_cd;
        named->writes_dvd = found.writes_dvd;
        continue;
      }
      for (char letter = 'R'; letter <= 'Z'; ++letter) {
        if (LetterTaken(letter, recorders)) continue;
        found.letter = letter;
        recorders.push_back(found);
        break;
      }
    }
  }
  std::sort(recorders.begin(), recorders.end(),
            [](const Recorder& a, const Recorder& b) { return a.letter < b.letter; });
  return recorders;
}

BurnResult WriteDisc(const Recorder& recorder, const DiscImage& image, bool simulate, bool eject,
                     BurnWatcher& watcher) {
  const BurnLibrary* burn = LoadBurnLibrary();
  const IsoLibrary* iso = LoadIsoLibrary();
  if (!burn || !iso) return {BurnOutcome::kNoLibrary, ""};
  LastMessage(*burn);
  watcher.Progress(BurnStage::kStarting, 0, 0);
  GrabbedDrive grabbed(*burn, recorder.address);
  burn::burn_drive* drive = grabbed.drive();
  if (!drive) return {BurnOutcome::kNotAccessible, LastMessage(*burn).text};
  auto blank = [burn, drive, &recorder] { return HoldsBlankDisc(*burn, drive, recorder.address); };
  while (!blank())
    if (!watcher.AwaitBlankDisc(blank)) return {BurnOutcome::kNoBlankDisc, ""};

  ImageSource content(*iso, image);
  burn::burn_source* source = content.TakeSource();
  if (!source) return {BurnOutcome::kImageFailed, content.error()};
  DiscLayout layout(*burn, drive, source, simulate);
  const off_t size = source->get_size(source);
  // The track holds the source now.
  burn->sourceFree(source);
  char reasons[BURN_REASONS_LEN];
  if (burn->autoWriteType(layout.options(), layout.disc(), reasons, 0) == burn::BURN_WRITE_NONE)
    return {BurnOutcome::kWriteFailed, platform::Utf8ToCp1252(reasons)};
  off_t space = burn->availableSpace(drive, layout.options());
  if (space > 0 && size > space) return {BurnOutcome::kNoSpace, ""};
  if (std::optional<std::string> failure = Write(*burn, drive, layout, watcher))
    return {BurnOutcome::kWriteFailed, *failure};
  if (eject) grabbed.EjectAtEnd();
  watcher.Progress(BurnStage::kDone, 0, 0);
  return {BurnOutcome::kWritten, ""};
}
