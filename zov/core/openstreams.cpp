// The open output streams of the run's file values.
#include "zov/core/openstreams.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/bufstream.h"

namespace {

std::vector<BufStream*> openStreams;
std::thread::id streamThread;
BufStream* (*selectedStream)() = nullptr;

// The order of the end of a run: the selected stream, then the others as they were opened.
std::vector<BufStream*> InEndingOrder(BufStream* first) {
  std::vector<BufStream*> order;
  if (first && std::find(openStreams.begin(), openStreams.end(), first) != openStreams.end()) order.push_back(first);
  for (BufStream* stream : openStreams)
    if (stream != first) order.push_back(stream);
  return order;
}

// An error that ends the process leaves nothing of the run's files in buffers. Only the
// thread that opened the streams writes them, so only its exit may flush them.
void FlushAtExit() {
  if (std::this_thread::get_id() == streamThread) FlushOpenOutputStreams(selectedStream ? selectedStream() : nullptr);
}

}  // namespace

void FlushOpenStreamsAtExit(BufStream* (*selected)()) {
  streamThread = std::this_thread::get_id();
  selectedStream = selected;
  std::atexit(FlushAtExit);
}

void KeepOpenStream(BufStream* stream) {
  if (stream && stream->output && std::find(openStreams.begin(), openStreams.end(), stream) == openStreams.end())
    openStreams.push_back(stream);
}

void CloseOpenStream(BufStream* stream) {
  openStreams.erase(std::remove(openStreams.begin(), openStreams.end(), stream), openStreams.end());
  BufClose(stream);
}

void CloseOpenOutputStreams(BufStream* first) {
  std::vector<BufStream*> order = InEndingOrder(first);
  openStreams.clear();
  for (BufStream* stream : order) BufClose(stream);
}

void FlushOpenOutputStreams(BufStream* first) {
  for (BufStream* stream : InEndingOrder(first))
    BufFlush(stream);
}
