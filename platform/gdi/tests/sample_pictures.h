// What the bitmap and picture tests share: a scratch folder per test and a small picture.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/gdi/bitmap.h"

// A folder of its own for the running test, made empty.
inline std::filesystem::path TestTempDir(const std::string& prefix) {
  auto dir = std::filesystem::temp_directory_path() /
             (prefix + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir;
}

// Five by three: white, with a red, a dark and a green pixel.
inline platform::Bitmap SamplePicture() {
  platform::Bitmap b(5, 3, 0xFFFFFF);
  b.SetPixel(0, 0, platform::MakeColour(255, 0, 0));
  b.SetPixel(4, 2, platform::MakeColour(1, 2, 3));
  b.SetPixel(2, 1, platform::MakeColour(0, 200, 0));
  return b;
}
