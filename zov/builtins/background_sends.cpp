// The workers of sendasync and sendshared run on threads of their own and share nothing with
// the interpreter: they get copies of their arguments before the builtin returns. Each sends
// on a descriptor of its own, lent by the Tdp socket table, and hands the socket back to the
// table at its end: a number the script has closed meanwhile, and the system has given to
// another client, is neither sent to nor closed. A number that is not a socket of the table
// gets nothing (and sendshared starts no child for it).
#include "zov/builtins/background_sends.h"

#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/failure.h"
#include "common/relay/relayblock.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/processes/process.h"
#include "platform/processes/thisprocess.h"
#include "platform/threads/thread.h"
#include "zov/builtins/child_interpreters.h"
#include "zov/core/arguments.h"
#include "zov/core/execerror.h"

namespace {

// sendasync reads the file a piece at a time, so a file cut short meanwhile only ends the
// send early.
constexpr uint32_t kFilePiece = 65536;

void StartWorker(const char* name, std::function<void()> work) {
  try {
    platform::Thread::Start([work = std::move(work)] {
      work();
      return 0u;
    });
  } catch (const std::system_error&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    FatalError("CreateThread for %s failed: %s", name, LastErrorName());
  }
}

bool Deliver(int32_t lent, const void* bytes, uint32_t length) {
  return TdpServerSend(lent, bytes, static_cast<int32_t>(length)) == 0;
}

// An empty or unopenable file sends nothing, not even the header.
void SendFile(int32_t lent, const std::string& header, const std::string& path) {
  platform::FileHandle file = platform::OpenFile(path, platform::kGenericRead, platform::kShareRead,
                                                 platform::kOpenExisting);
  if (file == platform::kInvalidFile) return;
  if (platform::FileSize(file) > 0 && Deliver(lent, header.data(), static_cast<uint32_t>(header.size()))) {
    std::vector<uint8_t> piece(kFilePiece);
    uint32_t got = 0;
    while (platform::ReadFile(file, piece.data(), kFilePiece, &got) && got > 0 && Deliver(lent, piece.data(), got)) {
    }
  }
  platform::CloseFile(file);
}

// The block is made before the child starts, and kept until the child has ended: a child
// told to stop must still find it at its next piece.
void SendsharedThread(int32_t socket, int32_t lent, const std::string& commandLine, const std::string& name,
                      int32_t size) {
  std::unique_ptr<platform::SharedMemory> block = size > 0 ? CreateRelayBlock(name, static_cast<uint32_t>(size)) : nullptr;
  if (!block) {
    TdpReturnSocket(socket, lent);
    return;
  }
  platform::ProcessStart start;
  start.command_line = commandLine;
  std::unique_ptr<platform::Process> child = platform::Process::Start(start);
  if (!child) {
    const auto error = static_cast<int32_t>(platform::GetLastError());
    block.reset();
    TdpReturnSocket(socket, lent);
    FatalError("SendsharedThread CreateProcess %s", ErrorNameOf(error));
  }
  const RelayEnd end = RelayChildOutput(*block, *child, [lent](const uint8_t* bytes, uint32_t length) {
    return Deliver(lent, bytes, length);
  });
  TdpReturnSocket(socket, lent);
  if (end == RelayEnd::kStopped) child->Wait(-1);
}

// The bytes passdata publishes: a string's text, or the bytes of a byte or image value.
bool PieceOf(RV data, const uint8_t** bytes, uint32_t* length) {
  if (data->type == STRING_RV) {
    *bytes = reinterpret_cast<const uint8_t*>(StringText(data));
    *length = static_cast<uint32_t>(StringLength(data));
    return true;
  }
  if (data->type >= BYTE_RV && data->type <= BMP_RV) {
    *bytes = AsByte(data)->data;
    *length = static_cast<uint32_t>(AsByte(data)->length);
    return true;
  }
  return false;
}

}  // namespace

// (socket, header, file path): the worker sends the header and the file, then ends the socket.
RV SendasyncNode(Operand* operand, Operand*) {
  auto [arguments, socket, header, path] = Arguments<REF_RV, STRING_RV, STRING_RV>(operand, "sendasync");
  const int32_t lent = TdpLendSocket(socket);
  if (lent < 0) return UnitValue;
  StartWorker("Sendasync", [socket, lent, header = std::string(header), path = std::string(path.data())] {
    SendFile(lent, header, path);
    TdpReturnSocket(socket, lent);
  });
  return UnitValue;
}

// (socket, arguments, block name, block size): the worker starts "<program folder>zov.exe
// <arguments>" and relays its pieces to the socket until it ends, then ends the socket.
RV SendsharedNode(Operand* operand, Operand*) {
  auto [arguments, socket, childArguments, name, size] =
      Arguments<REF_RV, STRING_RV, STRING_RV, REF_RV>(operand, "sendshared");
  const int32_t lent = TdpLendSocket(socket);
  if (lent < 0) return UnitValue;
  std::string commandLine = ChildCommandLine(childArguments.data());
  StartWorker("sendshared", [socket, lent, commandLine = std::move(commandLine), name = std::string(name.data()), size] {
    SendsharedThread(socket, lent, commandLine, name, size);
  });
  return UnitValue;
}

// (block name, data): publishes the data and returns once the parent has taken it; ends the
// process when the parent has stopped relaying.
RV PassdataNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2)
    ExecError("%s line %d, passdata requires tuple of order 2", operand->file, operand->line);
  RV name = ItemValue(v, 0);
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (name->type != STRING_RV || !PieceOf(ItemValue(v, 1), &bytes, &length))
    ExecError("%s line %d, passdata requires tuple of form (string_rv, byte_rv|string_rv)", operand->file, operand->line);
  std::unique_ptr<platform::SharedMemory> block = platform::SharedMemory::Open(StringText(name));
  if (!block) return MakeString(LastErrorName());
  switch (PublishRelayPiece(*block, bytes, length)) {
    case RelayPublish::kTaken: break;
    case RelayPublish::kTooLong: return MakeString(ErrorName(static_cast<int32_t>(platform::kErrorInsufficientBuffer)));
    case RelayPublish::kStop:
      block.reset();
      platform::ExitProcess(0);
  }
  return MakeString("");
}
