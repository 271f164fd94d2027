// Whole programs timed by the benchmarks: a program run to its end in a folder, its
// standard output thrown away, with its wall time, CPU time (user and system) and peak memory;
// and what the benchmarks that time them share to prepare and report.
#pragma once
#include <functional>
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

// Runs work in a child process, so that what it allocates (generated data, say) does not add
// to the runner's own memory, from which every timed program's peak counts. Whether it
// ended with success.
bool InChild(const std::function<bool()>& work);
// The one-minute load average and the count of processors, as "2.31 on 8 cores".
std::string LoadAverage();
double Median(std::vector<double> values);
