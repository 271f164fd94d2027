// Progress frames, sent as messages of their own before a request's reply.
#include "actionserver/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/bytes.h"

using namespace platform::bytes;

namespace {
// Builds fixed-size progress frames and hands them to the sender no more than once per interval.
// Begin must run before Report, as it sets the caption and the first due time.
constexpr uint32_t kFrameSize = 120;
constexpr uint32_t kPercentOffset = 19;
constexpr uint32_t kCaptionOffset = 56;
constexpr uint32_t kCaptionSize = 64;
}  // namespace

std::vector<uint8_t> ProgressFrame(int32_t percent, const std::string& caption) {
  std::vector<uint8_t> frame(kFrameSize, ' ');
  PutU32(frame.data(), kFrameSize);
  std::memcpy(frame.data() + 4, "PRG", 3);
  char digits[8];
  // The clamp keeps the number within the four-character field: 150 gives " 100". The closing zero
  // is not copied.
  std::snprintf(digits, sizeof digits, "%4d", std::clamp(percent, 0, 100));
  std::memcpy(frame.data() + kPercentOffset, digits, 4);
  std::memcpy(frame.data() + kCaptionOffset, caption.data(), std::min<size_t>(caption.size(), kCaptionSize));
  return frame;
}

Progress::Progress(Sender send, std::chrono::milliseconds interval) : send_(std::move(send)), interval_(interval) {}

void Progress::Begin(const std::string& caption) {
  caption_ = caption;
  next_ = std::chrono::steady_clock::now() + interval_;
}

void Progress::Report(int32_t percent) {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  send_(ProgressFrame(percent, caption_));
  ++frames_;
  // Counted from this call, not from the missed due time, so a late report is not followed by a
  // burst.
  next_ = now + interval_;
}
