// A test fixture whose printing goes into a headless window of 400 x 300 pixels: the window
// is the current output window and the output sink writes into it, so a test can print
// values and read the display list the window would paint.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/window_surface.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/output.h"
#include "zov/window/display_list.h"
#include "zov/window/windows.h"

class HeadlessOutputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGraphicValuePrinters();
    window_ = NewOWindowRecord();
    window_->surface = std::make_unique<platform::WindowSurface>(platform::MakeHeadlessScreen(), 400, 300, 0xFFFFFF);
    ReleaseDisplayLock(window_.get());
    SetCurrentOutputWindow(window_.get());
    SetOutputSink(&sink_);
  }
  void TearDown() override {
    SetOutputSink(nullptr);
    SetCurrentOutputWindow(nullptr);
  }

  std::unique_ptr<OWindow> window_;
  WindowSink sink_;
};
