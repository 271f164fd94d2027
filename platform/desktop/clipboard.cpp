// The clipboard file: the format (u32), the data's length (u32), then the data.
#include "platform/desktop/clipboard.h"

#include "platform/base/bytes.h"
#include "platform/desktop/locked_file.h"

namespace platform {

namespace {

constexpr char kClipboardFile[] = "clipboard";
constexpr size_t kHeaderSize = 8;

}  // namespace

bool SetClipboardData(uint32_t format, const std::string& data) {
  LockedFile file(kClipboardFile);
  if (!file.ok()) return false;
  std::string record(kHeaderSize, '\0');
  bytes::PutU32(reinterpret_cast<uint8_t*>(record.data()), format);
  // The write below doesn't shorten the file, so the stored length marks where the data ends when
  // an earlier, longer record leaves bytes behind it.
  bytes::PutU32(reinterpret_cast<uint8_t*>(record.data()) + 4, static_cast<uint32_t>(data.size()));
  record += data;
  return file.Write(0, record.data(), record.size());
}

std::optional<std::string> GetClipboardData(uint32_t format) {
  LockedFile file(kClipboardFile);
  if (!file.ok()) return std::nullopt;
  std::string header = file.Read(0, kHeaderSize);
  // Opening creates a missing file, so a clipboard never filled shows up here as a header that is
  // too short.
  if (header.size() != kHeaderSize) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uint8_t*>(header.data());
  if (bytes::GetU32(bytes) != format) return std::nullopt;
  uint32_t length = bytes::GetU32(bytes + 4);
  std::string data = file.Read(kHeaderSize, length);
  // Fewer bytes than the header promises count as no data, rather than as a shortened text.
  if (data.size() != length) return std::nullopt;
  return data;
}

}  // namespace platform
