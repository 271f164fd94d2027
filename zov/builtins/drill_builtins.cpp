// The drill settings of the process, the click routine that cuts the keys out of the clicked
// line on the window's thread, and drilldoc's hand-off on the interpreter's.
#include "zov/builtins/drill_builtins.h"

#include <algorithm>
#include <mutex>

#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/drill_handoff.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/eval.h"
#include "zov/window/mouse.h"
#include "zov/window/owindow.h"

namespace {

constexpr size_t kMaxSettingText = 127;
// DrillKey caps the requested length at this, so a longer length in the settings gives a shorter
// key and no error.
constexpr int32_t kMaxClickedKey = 63;

// One set per process, replaced by each drill; the window threads read it on a click.
struct DrillSettings {
  std::string client_command;
  std::string handoff_name;
  std::string document;
  int32_t key_offset = 0, key_length = 0;
  int32_t second_offset = 0, second_length = 0;
};

// Guards `settings`: DrillNode writes them on the interpreter's thread while DrillClick reads them
// on a window's thread.
std::mutex settings_lock;
DrillSettings settings;

// The index counts from 1, as DrillNode's use of elements 1 to 8 shows; `most` cuts a longer text
// without an error.
std::string ElementText(RV tuple, int32_t index, size_t most = std::string::npos) {
  return StringOf(ItemValue(tuple, index)).substr(0, most);
}

int32_t ElementInteger(RV tuple, int32_t index) { return IntegerOf(ItemValue(tuple, index)); }

// The window's right-click callback: the keys come out of the line the press selected.
void DrillClick(OWindow* w, int32_t, int32_t) {
  std::string line;
  if (!SelectedText(w, &line)) return;
  DrillRequest request;
  {
    // The request is filled from copies inside this block, so both keys and the names come from
    // one drill call. The lock is gone before HandOff, which can wait two seconds for a client and
    // then sit in a question box; held that long, it would stall the next drill.
    std::lock_guard<std::mutex> hold(settings_lock);
    request.client_command = settings.client_command;
    request.handoff_name = settings.handoff_name;
    request.document = settings.document;
    request.key = DrillKey(line, settings.key_offset, settings.key_length);
    request.second_key = DrillKey(line, settings.second_offset, settings.second_length);
  }
  HandOff(request, w->hwnd);
}

}  // namespace

std::string DrillKey(const std::string& text, int32_t offset, int32_t length) {
  // The signed length is tested first, and an offset equal to the size already gives the empty
  // text, so substr is not called with an offset past the end.
  if (length <= 0 || static_cast<size_t>(offset) >= text.size()) return "";
  // For "4711 Smith" with offset 5 and length 80, the length becomes 63 and substr stops at the
  // text's end, giving "Smith".
  return text.substr(static_cast<size_t>(offset), static_cast<size_t>(std::min(length, kMaxClickedKey)));
}

RV DrillNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV) ArgumentError(operand, "drill requires tuple");
  const int32_t order = AsTuple(arguments)->order;
  if (order != 6 && order != 8) ArgumentError(operand, "drill requires tuple order 6");
  constexpr int32_t S = STRING_RV, I = REF_RV;
  if (!Shaped(arguments, {{S, S, I, I, I, I}, {S, S, I, I, I, I, S, S}}))
    ArgumentError(operand, "drill invalid parameter type");
  // Filled apart from the shared settings, so a refused argument leaves the previous drill in
  // force. The six-element form keeps handoff_name empty, which sends a click straight to the
  // question box.
  DrillSettings armed;
  armed.client_command = ElementText(arguments, 1, kMaxSettingText);
  armed.key_offset = ElementInteger(arguments, 2);
  armed.key_length = ElementInteger(arguments, 3);
  armed.second_offset = ElementInteger(arguments, 4);
  armed.second_length = ElementInteger(arguments, 5);
  if (std::min({armed.key_offset, armed.key_length, armed.second_offset, armed.second_length}) < 0)
    ArgumentError(operand, "drill invalid parameter type");
  if (order == 8) {
    armed.handoff_name = ElementText(arguments, 6, kMaxSettingText);
    armed.document = ElementText(arguments, 7);
  }
  {
    // The settings are stored before the callback is set, so the first click on a newly armed
    // window finds them. Windows armed earlier use the new settings too.
    std::lock_guard<std::mutex> hold(settings_lock);
    settings = armed;
  }
  OWindow* w = DrawingWindow();
  DisplayLock list(w);
  w->right_click_callback = DrillClick;
  return UnitValue;
}

RV DrillDocNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV) ArgumentError(operand, "drilldoc requires tuple or order 7");
  if (AsTuple(arguments)->order != 7) ArgumentError(operand, "drilldoc requires tuple order 7");
  constexpr int32_t S = STRING_RV;
  if (!Shaped(arguments, {{S, S, S, S, S, S, REF_RV}})) ArgumentError(operand, "drilldoc invalid parameter type");
  // Nothing is cut here, unlike in drill: the limits come later, in DrillBlock and
  // ClientCommandLine. HandOff runs on the calling thread, so the script goes on only after the
  // hand-off or the user's answer.
  DrillRequest request;
  request.client_command = ElementText(arguments, 1);
  request.key = ElementText(arguments, 2);
  request.second_key = ElementText(arguments, 3);
  request.handoff_name = ElementText(arguments, 4);
  request.document = ElementText(arguments, 5);
  request.flags = static_cast<uint32_t>(ElementInteger(arguments, 6));
  HandOff(request, DrawingWindow()->hwnd);
  return UnitValue;
}
