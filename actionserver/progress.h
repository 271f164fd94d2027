// Progress frames a handler sends while long work goes on: after the first interval of
// work, and then once per interval, a frame with "PRG", the percent done and a caption.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Progress {
 public:
  using Sender = std::function<void(const std::vector<uint8_t>&)>;
  Progress(Sender send, std::chrono::milliseconds interval);
  // Starts timing one request's work under a caption.
  void Begin(const std::string& caption);
  // Called often by the work; sends a frame when an interval has passed.
  void Report(int32_t percent);
  int32_t framesSent() const { return frames_; }

 private:
  Sender send_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point next_;
  std::string caption_;
  int32_t frames_ = 0;
};

// The 120-byte frame: length, "PRG", percent as digits at 19-22, caption at 56-119.
std::vector<uint8_t> ProgressFrame(int32_t percent, const std::string& caption);
