// Field completions, report run numbers and notes. Run numbers and notes are written to
// their files and made durable before the reply says they are taken.
#include "actionserver/clientrequests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "actionserver/keywalks.h"
#include "actionserver/requestlog.h"
#include "platform/base/bytes.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

// Answers three kinds of client request: completing a field from the database, numbering a report
// run and storing a note. The first two copy the request into the reply and change a few bytes in
// place, so the caller gets its own data back at the same offsets; a note gets a short status text
// instead. Run numbers and notes change files in the company folder, and both do so while holding
// company.writers. A refusal or failure is told in the reply and explained in the log line.
constexpr uint32_t kFieldNameOffset = 30;
constexpr uint32_t kFieldNameLength = 32;
constexpr uint32_t kFieldValueOffset = 62;
constexpr uint32_t kRunNumberOffset = 150;
constexpr int32_t kLastRunNumber = 9999;
constexpr uint32_t kStatusReplyLimit = 128;

// Goes on after a partial write until all the text is out. An error or a write of nothing gives
// false, and part of the text may then already be in the file.
bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

// Writes the file anew through a temporary file, so a crash leaves the old number or the
// new one, never a torn one.
bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  close(fd);
  return written && rename(temporary.c_str(), path.c_str()) == 0;
}

// The next run number after the one the company folder keeps (1 after 9999, and after a
// missing or damaged file); 0 when it cannot be kept.
int32_t NextRunNumber(const Company& company) {
  const std::string path = company.folder + "/runnumber.txt";
  int32_t last = 0;
  if (FILE* in = std::fopen(path.c_str(), "r")) {
    if (std::fscanf(in, "%d", &last) != 1 || last < 0 || last > kLastRunNumber) last = 0;
    std::fclose(in);
  }
  // The remainder does the wrapping: 41 gives 42, 9998 gives 9999, and 9999 leaves 0 and so gives
  // 1. The result lies between 1 and 9999, which frees 0 to mean failure.
  const int32_t next = last % kLastRunNumber + 1;
  return ReplaceFile(path, std::to_string(next) + "\n") ? next : 0;
}

}  // namespace

Answer StatusAnswer(bool accepted, const std::string& message, std::string log) {
  // Cuts the message to 120 characters, so that with the length word and the status word the reply
  // stays within 128 bytes. "Note stored" makes a reply of 4 + 4 + 11 = 19 bytes.
  const std::string text = std::string(accepted ? "ACK " : "NAK ") + message.substr(0, kStatusReplyLimit - 8);
  Answer answer{std::vector<uint8_t>(4 + text.size()), std::move(log)};
  PutU32(answer.reply.data(), static_cast<uint32_t>(answer.reply.size()));
  std::memcpy(answer.reply.data() + 4, text.data(), text.size());
  return answer;
}

Answer AnswerFieldRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length) {
  if (length != kFieldRequestSize) return EmptyAnswer("refused: " + std::to_string(length) + " bytes");
  Answer answer{std::vector<uint8_t>(request, request + length), ""};
  uint8_t* text = answer.reply.data() + kFieldNameOffset;
  std::string field = Printable(text, kFieldNameLength);
  // For a field of blanks npos + 1 wraps to 0 and the name becomes empty.
  field.erase(field.find_last_not_of(' ') + 1);
  const uint8_t value = request[kFieldValueOffset];
  // Blanked once the name has been saved, so every later return without a match hands back an
  // empty field rather than the field's name.
  std::memset(text, ' ', kFieldNameLength);
  answer.log = "field \"" + field + "\" value '" + Printable(&value, 1) + "'";
  if (!session.SignedOn()) {
    answer.log += ": refused: not signed on";
    return answer;
  }
  for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto rule = company.tables.fieldKeyTypes.find(field);
  // Blanks and control characters cannot start a completion.
  if (rule == company.tables.fieldKeyTypes.end() || value <= ' ') {
    answer.log += ": no completion";
    return answer;
  }
  uint8_t key[kKeySize];
  // The key is four bytes of entity, two of key type, then the text. The typed character goes in
  // last, because the blanks are laid over the whole text first.
  std::memcpy(key, company.entity, 4);
  std::memcpy(key + 4, rule->second.data(), 2);
  std::memset(key + 6, ' ', kKeyTextSize);
  key[6] = value;
  KeyEntry found;
  try {
    if (!ReadUnchanged(company, [&] { return FirstWithPrefix(company.db, key, &found); })) {
      answer.log += ": none";
      return answer;
    }
  } catch (const dbfiles::Failure& failure) {
    answer.log += ": failed: " + FailureText(failure);
    return answer;
  }
  // Puts the first 32 characters of the found key's text where the field name stood, bytes 30 to
  // 61; the value at 62 is left alone.
  std::memcpy(text, found.key + 6, kFieldNameLength);
  answer.log += " -> " + LoggedKey(found.key);
  return answer;
}

Answer AnswerReportRun(Company& company, const Session& session, const uint8_t* request, uint32_t length) {
  if (length != kReportRunSize) return EmptyAnswer("refused: " + std::to_string(length) + " bytes");
  Answer answer{std::vector<uint8_t>(request, request + length), ""};
  const char* name = reinterpret_cast<const char*>(request + 6);
  // Looks for the end of the name in at most 127 bytes, so a name without a terminating zero does
  // not run on.
  answer.log = "report \"" + Printable(request + 6, strnlen(name, 127)) + "\"";
  if (!session.SignedOn()) {
    answer.log += ": refused: not signed on";
    return answer;
  }
  int32_t number = 0;
  {
    // Held from reading the old number until the new one is stored, and let go before the reply is
    // built.
    std::lock_guard<std::mutex> hold(company.writers);
    number = NextRunNumber(company);
  }
  if (number == 0) {
    answer.log += ": refused: runnumber.txt cannot be written";
    return answer;
  }
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", number);
  // Four digits and the terminating zero: run 7 is written as "0007" into bytes 150 to 154.
  std::memcpy(answer.reply.data() + kRunNumberOffset, digits, 5);
  answer.log += ": run " + std::string(digits);
  return answer;
}

Answer AnswerNote(Company& company, const Session& session, const uint8_t* request, uint32_t length) {
  // The caller must pass at least 4 bytes, since the subtraction is unsigned and would wrap for
  // fewer.
  const std::string text = Printable(request + 4, length - 4);
  if (!session.SignedOn()) return StatusAnswer(false, "Sign on first", "note refused: not signed on");
  const std::string line = std::string(UtcStamp()) + " " + session.user + " " + text + "\n";
  const std::string path = company.folder + "/notes.txt";
  // Keeps notes from different sessions apart, as one line may take several writes.
  std::lock_guard<std::mutex> hold(company.writers);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Stops at the first step that fails, and the client is told the note is stored only when fsync
  // has succeeded too.
  const bool stored = fd >= 0 && WriteAll(fd, line) && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!stored) return StatusAnswer(false, "The note could not be stored", "note of " + std::to_string(text.size()) +
                                                                          " characters: refused: notes.txt cannot be written");
  return StatusAnswer(true, "Note stored", "note of " + std::to_string(text.size()) + " characters stored");
}
