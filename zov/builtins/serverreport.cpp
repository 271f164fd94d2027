// serverreport (host, port): with a host, output switches to report-to-server mode over
// the client connection made here; with "0.0.0.0" the current window listens on the port
// for a viewer instead.
#include "zov/builtins/serverreport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/tdp.h"
#include "common/tdpserver.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/core/output.h"
#include "zov/window/windows.h"

RV ServerReportNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 2, "serverreport requires tuple of order 2");
  if (args[0]->type != STRING_RV || args[1]->type != STRING_RV)
    ArgumentError(operand, "serverreport requires tuple of form (string_rv, string_rv)");
  const std::string host = StringOf(args[0]);
  const int32_t port = std::atoi(StringOf(args[1]).c_str());
  if (host == "0.0.0.0") {
    OWindow* w = CurrentOutputWindow();
    TdpListen(w ? w->hwnd : 0, port);
    return UnitValue;
  }
  if (TdpConnect(host.c_str(), port) == 0) ArgumentError(operand, "ServerReporting TdpConnect failed");
  SetReportToServer(true);
  return UnitValue;
}
