// Whole programs timed by the benchmarks: a program run to its end in a folder, its
// standard output thrown away, with its wall time, CPU time (user and system) and peak memory.
#pragma once
#include <string>
#include <vector>

struct TimedRun {
  double seconds;
  double cpuSeconds;
  long peakKilobytes;
};

// Runs args[0] (looked up on PATH when it has no folder) in folder; a program that cannot
// start or does not end with exit code 0 ends the benchmark.
TimedRun RunTimed(const std::vector<std::string>& args, const std::string& folder);
