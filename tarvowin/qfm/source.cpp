// The form source reader. Each file's first character asks the server for the file's time
// and size: a cached copy at least as new as the server's file, and of its size, is read
// from disk; any other file is downloaded in chunks, each asked for at the offset of the
// characters delivered so far, so an include that empties the shared chunk buffer loses
// nothing. A download becomes the cached copy only once it is complete.
#include "tarvowin/qfm/source.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "common/failure.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "platform/files/fileinfo.h"
#include "tarvowin/qfm/formcache.h"
#include "tarvowin/qfm/systemhelpers.h"
#include "tarvowin/qfm/viewreports.h"

namespace {

constexpr int32_t kLineTextSize = 256;
constexpr int32_t kInformationSize = 16;
constexpr int32_t kChunkHeader = 4;
// File chunk request modes.
constexpr int32_t kFirstChunk = 0;
constexpr int32_t kNextChunk = 1;
constexpr int32_t kFileInformation = 2;

struct IncludeLevel {
  std::string name;
  bool opened = false;
  bool ended = false;
  int32_t delivered = 0;
  // The including file's line counter at the directive that opened the next level.
  int32_t returnLine = 0;
  // The whole cached copy, when the file is read from the cache.
  std::optional<std::string> copy;
  // Where the download goes once it is complete, and what has been received of it.
  std::optional<std::string> cachePath;
  std::string download;
  bool chunkAsked = false;
  uint32_t serverSize = 0;
  uint64_t serverTime = 0;
  int32_t received = 0;
  std::string statusText;
};

IncludeLevel levels[kMaxIncludeDepth + 1];
int32_t depth = 0;
int32_t lineCounter = 0;

// The chunk buffer belongs to the innermost level.
uint8_t reply[kTdpFileChunkReply];
int32_t remaining = 0;
int32_t readPosition = 0;

char lineText[kLineTextSize + 1];
int32_t lineLength = 0;

// The last character delivered, for UnreadQfmChar; none after an end of file.
int32_t lastCharacter = -1;

int32_t Percent(int32_t done, uint32_t total) {
  return total == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
}

// "Local: NAME, DD/MM/YYYY HH:MM" and the like, in UTC.
std::string StatusText(const char* label, const std::string& name, uint64_t fileTime) {
  platform::SystemTime time = platform::UtcTimeOf(platform::TimespecFromFileTime(fileTime).tv_sec);
  char text[300];
  std::snprintf(text, sizeof text, "%s: %s, %02d/%02d/%d %02d:%02d", label, name.c_str(), time.day, time.month,
                time.year, time.hour, time.minute);
  return text;
}

void ShowDownloadProgress(const IncludeLevel& level) {
  ProgressText(ViewWindow(), Percent(level.received, level.serverSize), "Downloading %s...",
               level.statusText.c_str());
}

void OpenLevel(IncludeLevel& level) {
  level.opened = true;
  std::optional<std::string> cachePath = CachePath(level.name);
  int32_t got = 0;
  std::memset(reply, 0, kInformationSize);
  TdpFileChunkRequest(level.name.c_str(), reply, &got, 0, kFileInformation);
  remaining = 0;
  if (got < kInformationSize) FatalError("Cannot read %s from the action server", level.name.c_str());
  level.serverTime = platform::bytes::GetU32(reply + 4) | static_cast<uint64_t>(platform::bytes::GetU32(reply + 8)) << 32;
  level.serverSize = platform::bytes::GetU32(reply + 12);
  if (cachePath) {
    int32_t copySize = 0;
    uint64_t copyTime = Modified(cachePath->c_str(), &copySize);
    if (copyTime != 0 && copyTime >= level.serverTime && static_cast<uint32_t>(copySize) == level.serverSize)
      level.copy = ReadCachedCopy(*cachePath);
    if (level.copy) {
      level.statusText = StatusText("Local", level.name, copyTime);
      SetStatusText(level.statusText.c_str());
      return;
    }
    level.cachePath = cachePath;
  }
  level.statusText = StatusText("From Server", level.name, level.serverTime);
  SetStatusText(level.statusText.c_str());
  ShowDownloadProgress(level);
}

void RequestChunk(IncludeLevel& level) {
  int32_t got = 0;
  TdpFileChunkRequest(level.name.c_str(), reply, &got, level.delivered, level.chunkAsked ? kNextChunk : kFirstChunk);
  level.chunkAsked = true;
  remaining = got > kChunkHeader ? got - kChunkHeader : 0;
  readPosition = kChunkHeader;
  level.received = level.delivered + remaining;
  ProgressPercent(ViewWindow(), level.received, static_cast<int32_t>(level.serverSize));
}

// A complete download is kept; one that ended short of the server's size is not.
void EndDownload(IncludeLevel& level) {
  if (level.cachePath && level.download.size() == level.serverSize)
    KeepCachedCopy(*level.cachePath, level.download, level.serverTime);
  level.download.clear();
}

int32_t FromCopy(IncludeLevel& level) {
  if (static_cast<size_t>(level.delivered) == level.copy->size()) return -1;
  return static_cast<signed char>((*level.copy)[level.delivered]);
}

int32_t FromServer(IncludeLevel& level) {
  if (remaining == 0) RequestChunk(level);
  if (remaining == 0) {
    EndDownload(level);
    return -1;
  }
  const uint8_t byte = reply[readPosition++];
  remaining--;
  // A byte asked for again after an include is in the download already.
  if (level.cachePath && static_cast<size_t>(level.delivered) == level.download.size())
    level.download.push_back(static_cast<char>(byte));
  return static_cast<signed char>(byte);
}

// The line text starts again after a newline, and when it is full.
void AddToLine(int32_t c) {
  if (lineLength == kLineTextSize || (lineLength > 0 && lineText[lineLength - 1] == '\n')) lineLength = 0;
  lineText[lineLength++] = static_cast<char>(c);
  lineText[lineLength] = '\0';
}

}  // namespace

void BeginFormSource(const char* formName) {
  for (IncludeLevel& level : levels) level = IncludeLevel{};
  levels[0].name = formName;
  depth = 0;
  lineCounter = 0;
  remaining = 0;
  lineLength = 0;
  lineText[0] = '\0';
  lastCharacter = -1;
}

std::string FormFolder() {
  const std::string& form = levels[0].name;
  size_t separator = form.find_last_of("\\/");
  return separator == std::string::npos ? "" : form.substr(0, separator + 1);
}

int32_t FetchQfmFile() {
  IncludeLevel& level = levels[depth];
  if (!level.opened) OpenLevel(level);
  lastCharacter = -1;
  if (level.ended) return -1;
  int32_t c = level.copy ? FromCopy(level) : FromServer(level);
  if (c == -1) {
    level.ended = true;
    return -1;
  }
  level.delivered++;
  lastCharacter = c;
  if (c == '\n') lineCounter++;
  AddToLine(c);
  return c;
}

void UnreadQfmChar() {
  if (lastCharacter == -1) return;
  IncludeLevel& level = levels[depth];
  level.delivered--;
  if (!level.copy) {
    readPosition--;
    remaining++;
  }
  if (lastCharacter == '\n') lineCounter--;
  lineText[--lineLength] = '\0';
  lastCharacter = -1;
}

void PushInclude(const std::string& path) {
  if (depth == kMaxIncludeDepth) FatalError("Too deep include nesting");
  levels[depth].returnLine = lineCounter;
  remaining = 0;
  lineCounter = 0;
  lastCharacter = -1;
  ++depth;
  levels[depth] = IncludeLevel{};
  levels[depth].name = path;
}

void PopInclude() {
  levels[depth] = IncludeLevel{};
  --depth;
  remaining = 0;
  lastCharacter = -1;
  IncludeLevel& level = levels[depth];
  lineCounter = level.returnLine;
  if (!level.copy && !level.ended) ShowDownloadProgress(level);
}

int32_t IncludeDepth() { return depth; }

int32_t QfmLine() { return lineCounter; }

const char* CurrentSourceName() { return levels[depth].name.c_str(); }

const char* SourceLineText() { return lineText; }
