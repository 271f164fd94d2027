// What report code prints, caught on an output channel of its own: the test's fixture for
// printing routines, in place of a viewer.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "reports/runtime/channels.h"

inline std::string Printed(const std::function<void()>& body) {
  constexpr int32_t kChannel = 5;
  std::filesystem::path name = std::filesystem::temp_directory_path() / ("printed-" + std::to_string(getpid()));
  RtOpenOutput(kChannel, name.string());
  RtSelectOutput(kChannel);
  body();
  RtSelectOutput(0);
  RtCloseOutput(kChannel);
  std::ifstream file(name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::filesystem::remove(name);
  return text.str();
}
