// wmcommand with the window as output: the command comes from the window's command queue,
// and the texts of the shown fields go back into their variables.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "zov/builtins/fields.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/printer.h"
#include "zov/builtins/tests/headless_window_fixture.h"
#include "zov/core/tests/zov_test_support.h"
#include "zov/window/field_items.h"
#include "zov/window/input_queues.h"
#include "zov/window/windows.h"

namespace {

class WmCommand : public HeadlessOutputWindowTest {
 protected:
  void SetUp() override {
    HeadlessOutputWindowTest::SetUp();
    RegisterFieldValues();
  }

  // Runs the script while a user edits the shown fields (as the window thread does) and
  // then chooses the command.
  std::string RunWithUser(const std::string& script, const std::string& typed_name, const std::string& typed_price,
                          int32_t command) {
    OWindow* w = window_.get();
    std::thread user([=] {
      for (;; std::this_thread::yield()) {
        DisplayLock lock(w);
        if (w->fields && w->fields->next) break;
      }
      {
        DisplayLock lock(w);
        w->fields->record->value = typed_price;
        w->fields->next->record->value = typed_name;
      }
      QueueCommand(w, {command});
    });
    RV result = Protect(RunScript(script));
    user.join();
    std::string printed;
    RV tuple = MakeTuple();
    Protect(tuple);
    SelectOutputTuple(tuple);
    PrintValue(result);
    SelectOutputSocket(0);
    for (ElementRef element : ElementsOf(tuple)) printed += StringText(element.Value());
    Pop();
    Pop();
    return printed;
  }
};

constexpr const char* kShowTwoFields =
    "let name = \"Al\" and price = 2.5 in valof (field (\"Name\", name, 0, 0, 900, 1); "
    "field (\"Price\", price, 0, 300, 900, 2); ";

}  // namespace

TEST_F(WmCommand, TakesTheCommandAndTheFieldsTextsGoIntoTheirVariables) {
  std::string printed =
      RunWithUser(std::string(kShowTwoFields) + "res (wmcommand nil, name, price))", "Zed", " 7.25", 42);
  EXPECT_EQ(printed, "(42, Zed, 7.250000)");
}

TEST_F(WmCommand, AnIntegerOperandLeavesTheVariablesAlone) {
  std::string printed = RunWithUser(std::string(kShowTwoFields) + "res (wmcommand 0, name, price))", "Zed", "7", 5);
  EXPECT_EQ(printed, "(5, Al, 2.500000)");
}
