// A window printed on a CUPS queue of the test's own scheduler: one job with the window's
// copies, duplex and paper.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/printer/tests/cups_test_server.h"
#include "zov/window/display_list.h"
#include "zov/window/window_printing.h"
#include "window_fixture.h"

TEST(PrintWindowPages, OnACupsQueueWithCopiesAndDuplex) {
  CupsTestServer server("Office");
  std::ofstream(platform::DesktopFolder() + "/box-policy") << "caption Print => ok | printer=Office\n";
  auto w = TestWindow();
  w->copies = 2;
  w->duplex = 1;
  for (int32_t page = 0; page < 2; ++page) {
    w->current_x = 1200;
    w->current_y = page * w->page_height + 1200;
    AddTextItem(w.get(), "Docket");
  }
  PrintWindowPages(w.get(), 0, "");
  auto job = server.JobAttributes(1);
  EXPECT_EQ(job["job-name"], "Tarvo Report");
  EXPECT_EQ(job["copies"], "2");
  EXPECT_EQ(job["sides"], "two-sided-long-edge");
  EXPECT_EQ(job["media"], "iso_a4_210x297mm");
  EXPECT_EQ(server.JobAttributes(2).count("copies"), 0u);  // one job
}
