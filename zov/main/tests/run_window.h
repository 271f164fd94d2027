// A zov run's main window seen from outside, through its control socket: finding the
// window, asking the test kit about it, waiting for its display list, for the script's
// result and for the end of the script, and the run's end.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/testing/control_client.h"
#include "platform/testing/test_process.h"

// A loaded machine (sanitizers, parallel tests) may take many seconds over a start.
constexpr auto kPatience = std::chrono::seconds(60);

bool PastDeadline(std::chrono::steady_clock::time_point start);
void Pause();
// True while the process runs; an ended process is left for TestProcess::Wait to reap.
bool StillRunning(pid_t pid);
// The run's exit status; a run still going after the patience is a failure and is killed,
// so a window that wrongly stays open fails the test instead of hanging it.
int WaitForExit(platform::testing::TestProcess& run);
// The built zov program.
std::string Zov();
// A script waits at its gate (a FIFO) by reading it: opening it for writing and closing it
// lets the script read an empty file and go on.
bool OpenGate(const std::string& gate);

// The control socket of a run and its main window as the "windows" command lists it.
struct RunWindow {
  std::unique_ptr<platform::testing::ControlClient> control;
  std::string hwnd;
  std::string title;
  bool visible = false;
};

// Waits for the run's control socket and its "Zov Execution" window. The title gains the
// run's status ("Running at", "Completed at") once the status timer has ticked.
RunWindow FindMainWindow(pid_t pid);
// The display list once it holds `lines` lines (cells and items).
platform::testing::ControlReply WaitForDisplayList(RunWindow& window, size_t lines);
// Waits until the window's title says the script has completed; answers the window then.
RunWindow WaitUntilCompleted(pid_t pid);
// The run's window once its display list has `lines` lines and its thread is idle.
RunWindow Started(platform::testing::TestProcess& run, size_t lines);
// A request of the test kit about the window, then waiting until it has been handled.
platform::testing::ControlReply Ask(RunWindow& window, const std::string& request);
// The window's picture, saved as the PNG file and read back.
platform::Bitmap SavedPicture(RunWindow& window, const std::string& png);
// Whether two pictures have the same size and the same pixels.
bool SamePixels(const platform::Bitmap& a, const platform::Bitmap& b);
// The fields of a tab-separated line of the test kit.
std::vector<std::string> Fields(const std::string& line);
// The script's result: the first line of standard output that holds `start`, from there on.
// What the window received is echoed there too, so the result may follow a text's echo on
// its line.
std::string Result(platform::testing::TestProcess& run, const std::string& start);
