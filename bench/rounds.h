// What the benchmarks against a peer print beside their figures: the median of the ratios
// their rounds gave, and the machine's load, since other work on a shared machine moves them.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The one-minute load average and the count of processors.
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string minute;
  in >> minute;
  return minute + " on " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}
