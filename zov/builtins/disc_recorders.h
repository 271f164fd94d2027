// The disc recorders scripts burn on, and writing a Joliet image of files to one of them.
// Recorders are the drives the burning library finds and those the setting TARVO_RECORDERS
// names, as "LETTER=ADDRESS" entries separated by ';': a drive's device, or "stdio:" and an
// image file, which stands for a drive that writes CDs and DVDs. Each has a drive letter:
// the setting's, else the next letter from R that no drive or recorder has.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Recorder {
  char letter = 0;
  std::string address;  // as the burning library names the drive
  bool writes_cd = false;
  bool writes_dvd = false;
};

// The recorders, in the order of their letters; none when the burning library is missing.
std::vector<Recorder> FindRecorders();

// What a burn writes: the volume name (cp1252, cut to the 32 characters an ISO 9660 volume
// name holds) and the image's top-level entries by their Linux paths, each under its own
// name; a folder brings its whole content.
struct DiscImage {
  std::string volume;
  std::vector<std::string> paths;
};

// How far a burn is: the recorder being made ready, the image being written, the disc being
// closed, and the image written.
enum class BurnStage { kStarting, kWriting, kClosing, kDone };

// What a burner does while its burn runs.
class BurnWatcher {
 public:
  virtual ~BurnWatcher() = default;
  // The recorder holds no blank writable disc: true once blank_disc() answers true, false
  // to give up.
  virtual bool AwaitBlankDisc(const std::function<bool()>& blank_disc) = 0;
  // Sectors done of the total while writing; 0 of 0 at the other stages.
  virtual void Progress(BurnStage stage, int64_t done, int64_t total) = 0;
};

enum class BurnOutcome {
  kWritten,
  kNoLibrary,      // the burning or image library cannot be loaded
  kNotAccessible,  // the recorder could not be opened for writing
  kNoBlankDisc,    // the watcher gave up waiting for a blank disc
  kImageFailed,    // an entry could not go into the image
  kNoSpace,        // the image is larger than the disc
  kWriteFailed,
};

struct BurnResult {
  BurnOutcome outcome = BurnOutcome::kWritten;
  std::string message;  // the library's own text of what failed, when it gave one
};

// Writes the image to the recorder, or only simulates the writing. The recorder is opened
// exclusively, tried once a second while it is not accessible (at most five more times).
BurnResult WriteDisc(const Recorder& recorder, const DiscImage& image, bool simulate, bool eject, BurnWatcher& watcher);
