// The network builtins without a Windows server or browser service: the share and file
// calls of this computer fail as with the server service stopped, another computer's shares
// as an unreachable network path, the server list as with no browser; the list of files
// opened over the network is empty because the enumeration fails. A share's local folder
// is not asked of any service: sharepath answers that it is not supported.
#include "zov/builtins/network_builtins.h"

#include <unistd.h>

#include <string>

#include "common/failure.h"
#include "platform/base/cp1252.h"
#include "platform/base/lasterror.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"

namespace {

constexpr int32_t kErrorServiceNotActive = 1062;
constexpr int32_t kErrorNoBrowserServersFound = 6118;

RV Failure(int32_t code) {
  platform::SetLastError(static_cast<uint32_t>(code));
  return MakeString(ErrorName(code));
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (platform::Cp1252Upper(static_cast<uint8_t>(a[i])) != platform::Cp1252Upper(static_cast<uint8_t>(b[i])))
      return false;
  return true;
}

// True for the names of this computer: empty, "localhost", or its host name, with or
// without the leading backslashes of a server name.
bool IsThisComputer(std::string name) {
  while (!name.empty() && name[0] == '\\') name.erase(0, 1);
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return name.empty() || SameNameIgnoringCase(name, "localhost") || SameNameIgnoringCase(name, host);
}

}  // namespace

RV SharesNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != STRING_RV && v->type != TUPLE_RV) ArgumentError(operand, "shares requires string or ()");
  bool here = v->type == TUPLE_RV || IsThisComputer(StringOf(v));
  return Failure(here ? kErrorServiceNotActive : static_cast<int32_t>(platform::kErrorBadNetpath));
}

RV ServersNode(Operand*, Operand*) { return Failure(kErrorNoBrowserServersFound); }

RV NetConnectionsNode(Operand*, Operand*) {
  platform::SetLastError(kErrorServiceNotActive);
  return MakeTuple();
}

RV NetFileCloseNode(Operand* operand, Operand*) {
  ArgumentValue<REF_RV>(operand, "netfileclose");
  return Failure(kErrorServiceNotActive);
}

RV SharePathNode(Operand* operand, Operand*) {
  ArgumentValue<STRING_RV>(operand, "sharepath");
  return Failure(static_cast<int32_t>(platform::kErrorNotSupported));
}
