// The drill hand-off: the request goes through the client's semaphore, block and message,
// or to the question box and a new client.
#include "zov/builtins/drill_handoff.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/failure.h"
#include "platform/base/bytes.h"
#include "platform/desktop/atoms.h"
#include "platform/desktop/named_sync.h"
#include "platform/desktop/shared_memory.h"
#include "platform/paths/paths.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "platform/threads/waitable.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "zov/core/execerror.h"

namespace {

constexpr uint32_t kClientWaitMs = 2000;
// The block's layout: two 32-byte key slots at 0 and 32, a 200-byte document slot from 64 to 263,
// and four bytes of flags at 264, which make up the 268 bytes. Each text limit is one less than
// its slot, so a zero byte always ends the text.
constexpr size_t kKeyOffset = 0;
constexpr size_t kSecondKeyOffset = 32;
constexpr size_t kDocumentOffset = 64;
constexpr size_t kFlagsOffset = 264;
constexpr size_t kMaxKey = 31;
constexpr size_t kMaxDocument = 199;
constexpr size_t kMaxCommandLine = 259;
constexpr char kBlockSuffix[] = "_SHARED";
constexpr char kClientProgram[] = "tarvo.exe";
constexpr char kQuestionCaption[] = "Drill Down to TARVO WYSIWYG document";
constexpr char kQuestionText[] = "No TARVO window is available for document drill down, open a new one?";

bool TravelsInQuotes(const std::string& key) {
  // The characters are taken as unsigned, so bytes from 128 up pass instead of counting as
  // negative and below 32.
  return std::none_of(key.begin(), key.end(), [](unsigned char c) { return c < 32 || c == 127 || c == '"'; });
}

// Writes no terminator; the caller must pass a block that is already zeroed.
void PutText(uint8_t* block, size_t offset, const std::string& text, size_t most) {
  std::memcpy(block + offset, text.data(), std::min(text.size(), most));
}

// Under the client's semaphore, the block is filled whole; then the client's windows are
// sent the message and read it while they handle it. False when no client took it: none
// owns the semaphore, it stayed taken for two seconds, or the block could not be made.
bool ClientTookIt(const DrillRequest& request) {
  bool existed = false;
  // Created with no free unit. When `existed` comes back false, this call made the semaphore
  // itself, so no client stands behind the name and waiting on it would be pointless.
  std::unique_ptr<platform::NamedSemaphore> guard = platform::NamedSemaphore::Create(request.handoff_name, 0, 1, &existed);
  if (!guard || !existed) return false;
  if (guard->Wait(kClientWaitMs) != platform::kWaitObject0) return false;
  std::unique_ptr<platform::SharedMemory> block =
      platform::SharedMemory::Create(request.handoff_name + kBlockSuffix, kDrillBlockSize, &existed);
  if (block) {
    const auto bytes = DrillBlock(request);
    std::memcpy(block->data(), bytes.data(), bytes.size());
  }
  // The unit goes back whether or not the block could be made, or the next sender would wait in
  // vain. `block` itself stays open until the function returns, so the shared memory still exists
  // while the windows handle the message.
  guard->Release();
  guard.reset();
  if (!block) return false;
  platform::BroadcastSystemMessage(platform::RegisterWindowMessage(request.handoff_name), 0, 0);
  return true;
}

std::string ProgramFolder() {
  // Trailing separators go because both StartClient and ClientCommandLine add their own.
  std::string folder = platform::WindowsPath(ProgramDirectoryPath());
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

void StartClient(const DrillRequest& request) {
  platform::ProcessStart start;
  start.program = ProgramFolder() + "\\" + kClientProgram;
  start.command_line = ClientCommandLine(ProgramFolder(), request);
  if (!platform::Process::Start(start))
    Warning("Cannot create process %s because %s", start.program.c_str(), LastErrorName());
}

}  // namespace

// Starts all zero, which ends the cut texts and leaves unused space defined.
std::array<uint8_t, kDrillBlockSize> DrillBlock(const DrillRequest& request) {
  std::array<uint8_t, kDrillBlockSize> block{};
  PutText(block.data(), kKeyOffset, request.key, kMaxKey);
  PutText(block.data(), kSecondKeyOffset, request.second_key, kMaxKey);
  PutText(block.data(), kDocumentOffset, request.document, kMaxDocument);
  platform::bytes::PutU32(block.data() + kFlagsOffset, request.flags);
  return block;
}

bool HandsOff(const DrillRequest& request) {
  if (request.key.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(request.key[0]);
  // The first character must be ASCII, but later ones may be 128 or above. An empty second key
  // passes, as it has no character to refuse.
  return first > ' ' && first < 128 && TravelsInQuotes(request.key) && TravelsInQuotes(request.second_key);
}

std::string ClientCommandLine(const std::string& program_folder, const DrillRequest& request) {
  // Only the part before the first blank is the program's name and gets quoted with the folder.
  // With folder C:\TARVO, command "tarvo.exe /d" and keys 4711 and 02, the line is
  // C:\TARVO\tarvo.exe /d "4711" "02".
  const size_t blank = request.client_command.find(' ');
  std::string line = platform::QuoteProgramName(program_folder + "\\" + request.client_command.substr(0, blank));
  if (blank != std::string::npos) line += request.client_command.substr(blank);
  line += " \"" + request.key + "\"";
  if (!request.second_key.empty()) line += " \"" + request.second_key + "\"";
  return line.substr(0, kMaxCommandLine);
}

void HandOff(const DrillRequest& request, platform::HWND owner) {
  if (!HandsOff(request)) return;
  // A running client is tried first; an empty name skips the attempt, since there is no semaphore
  // to look for. Answering No drops the request.
  if (!request.handoff_name.empty() && ClientTookIt(request)) return;
  if (platform::MessageBox(owner, kQuestionText, kQuestionCaption, platform::MB_YESNO) == platform::IDYES)
    StartClient(request);
}
