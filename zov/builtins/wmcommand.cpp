// wmcommand, local and remote.
#include "zov/builtins/wmcommand.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/tdp.h"
#include "zov/builtins/fields.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/viewer_replies.h"
#include "zov/core/eval.h"
#include "zov/core/output.h"
#include "zov/window/field_items.h"
#include "zov/window/input_queues.h"
#include "zov/window/windows.h"

namespace {

// A field line of the viewer's answer: "<id> <text>", the text being the word after the
// blanks that follow the id. A line without an id names no field.
bool ParseFieldLine(const std::string& line, int32_t* id, std::string* text) {
  int consumed = 0;
  if (std::sscanf(line.c_str(), "%d%n", id, &consumed) != 1) return false;
  size_t start = line.find_first_not_of(" \t\r\v\f", static_cast<size_t>(consumed));
  if (start == std::string::npos) {
    text->clear();
    return true;
  }
  size_t end = line.find_first_of(" \t\r\v\f", start);
  *text = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

// Asks the viewer for the next command; the answer is the command's number, then lines of
// field texts up to "EOT".
RV RemoteCommand() {
  WriteEscLine("wmcommand\n");
  const int32_t socket = TdpClientSocket();
  std::string line = ReadViewerLine(socket);
  int32_t command = 0;
  std::sscanf(line.c_str(), "%d", &command);
  if (line == "EOT") return MakeInteger(command);
  for (line = ReadViewerLine(socket); line != "EOT"; line = ReadViewerLine(socket)) {
    int32_t id = 0;
    std::string text;
    if (!ParseFieldLine(line, &id, &text)) continue;
    if (FieldValue* field = SentField(id)) field->variable->held = MakeString(text.c_str());
  }
  return MakeInteger(command);
}

// The texts of the window's shown fields go into their variables: as a numeric when the
// variable holds one, else as a string.
void RefreshFieldVariables(OWindow* w) {
  std::vector<std::pair<FieldValue*, std::string>> shown;
  {
    DisplayLock lock(w);
    for (FieldValue* field = w->fields; field; field = field->next)
      if (field->record) shown.emplace_back(field, field->record->value);
  }
  for (const auto& entry : shown) Protect(entry.first);
  for (const auto& [field, text] : shown) {
    RV value = field->variable->held->type == NUM_RV ? MakeNumeric(std::strtod(text.c_str(), nullptr))
                                                     : MakeString(text.c_str());
    field->variable->held = value;
  }
  for (size_t i = 0; i < shown.size(); ++i) Pop();
}

// The next command of the window's queue; an integer operand takes it from the top-level
// window, any other from the current window, whose shown fields then update their variables.
RV LocalCommand(RV selector) {
  OWindow* current = DrawingWindow();
  const bool from_top_level = selector->type == REF_RV;
  const int32_t command = TakeCommand(from_top_level ? TopLevelWindow(current) : current);
  if (!from_top_level) RefreshFieldVariables(current);
  return MakeInteger(command);
}

}  // namespace

RV WmCommandNode(Operand* operand, Operand*) {
  RV selector = EvalOperand(operand);
  if (OutputIsRemote()) return RemoteCommand();
  return LocalCommand(selector);
}
