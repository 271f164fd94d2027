// ETR images as Tdp messages. An image begins with its own u32 size, so it is a message as
// it stands. A received image is read into a block of exactly its size: receives never ask
// for more than the image still lacks, so the start of a following message stays in the
// socket for the next read.
#include "zov/builtins/etrmessages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/failure.h"
#include "common/memory.h"
#include "common/tdp.h"
#include "common/tdpserver.h"
#include "platform/base/bytes.h"
#include "platform/base/lasterror.h"
#include "platform/sockets/socket.h"
#include "platform/threads/waitable.h"
#include "zov/builtins/etr.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/window/input_queues.h"
#include "zov/window/windows.h"

using namespace platform::bytes;

namespace {

constexpr uint32_t kPiece = 1048576;
constexpr int32_t kReceive = 8192;
constexpr uint32_t kWouldBlock = 10035;
constexpr uint32_t kRetryMs = 10;
// The largest image a tuple can be rebuilt from; a larger size word is refused unread.
constexpr uint32_t kLargestImage = 100000000;

// The progress variable's cell: the element of the argument tuple, shared with the
// script's variable.
void SetProgress(Lv progress, uint64_t done, uint64_t size) {
  if (progress != nullptr) progress->held = MakeInteger(static_cast<int32_t>(done * 100 / size));
}

// A client socket connected with an event code reports its data through the current window:
// the code comes on the window's command queue (other commands before it are used up).
void WaitForClientEvent() {
  const int32_t code = TdpClientEventCode();
  OWindow* w = CurrentOutputWindow();
  if (code == 0 || w == nullptr) return;
  while (TakeCommand(w) != code) {
  }
}

// One receive into bytes, waiting while the socket would block; 0 closed, -1 failed.
int32_t Receive(int32_t socket, uint8_t* bytes, int32_t length) {
  for (;;) {
    const int32_t got = platform::ReceiveSocket(socket, bytes, length);
    if (got >= 0 || platform::GetLastError() != kWouldBlock) return got;
    platform::Sleep(kRetryMs);
  }
}

}  // namespace

RV EtrSendPacketNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  const int32_t order = args->type == TUPLE_RV ? AsTuple(args)->order : 0;
  if (order != 2 && order != 3)
    ExecError("%s line %d, etrsendpacket requires tuple of order 2 or 3", operand->file, operand->line);
  if (ItemValue(args, 0)->type != REF_RV)
    ExecError("%s line %d, etrsendpacket requires ref 1st arg", operand->file, operand->line);
  Lv progress = nullptr;
  if (order == 3) {
    progress = TupleItem(args, 2);
    if (progress->held->type != REF_RV)
      ExecError("%s line %d, etrsendpacket requires ref variable as optional 3rd arg", operand->file, operand->line);
  }
  const int32_t socket = IntegerOf(ItemValue(args, 0));
  uint8_t* image = MakeETR(ItemValue(args, 1), operand);
  const uint32_t size = ETRSize(image);
  uint32_t sent = 0;
  // Full pieces while more than one piece remains, then the last piece of 1 byte to 1 MiB.
  while (size - sent > kPiece) {
    TdpClientSend(socket, image + sent, static_cast<int32_t>(kPiece), true);
    sent += kPiece;
    SetProgress(progress, sent, size);
  }
  TdpClientSend(socket, image + sent, static_cast<int32_t>(size - sent), true);
  Deallocate(image);
  Pop();
  return UnitValue;
}

RV EtrRecvPacketNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  Lv progress = nullptr;
  int32_t socket;
  if (args->type == REF_RV) {
    socket = IntegerOf(args);
  } else if (args->type == TUPLE_RV && AsTuple(args)->order == 2 && ItemValue(args, 0)->type == REF_RV &&
             ItemValue(args, 1)->type == REF_RV) {
    socket = IntegerOf(ItemValue(args, 0));
    progress = TupleItem(args, 1);
  } else {
    ExecError("%s line %d, etrrecvpacket requires ref (or (ref, Variable))", operand->file, operand->line);
  }
  uint8_t word[4];
  const int32_t first = Receive(socket, word, 4);
  if (first == 0) return Unprotect1(MakeString("Connection terminated"));
  if (first < 0) return Unprotect1(MakeString(LastErrorName()));
  if (first < 4) return Unprotect1(MakeString("ETRRecvPacket - size field < 4"));
  const uint32_t size = GetU32(word);
  if (size == 0) return Unprotect1(MakeTuple());
  if (size < 4) return Unprotect1(MakeString("ETRRecvPacket - size field < 4"));
  if (size > kLargestImage) return Unprotect1(MakeString("ETRRecvPacket - size field > 100000000"));
  std::vector<uint8_t> image(size);
  std::memcpy(image.data(), word, 4);
  uint32_t have = 4;
  SetProgress(progress, have, size);
  while (have < size) {
    WaitForClientEvent();
    const int32_t want = static_cast<int32_t>(std::min<uint32_t>(kReceive, size - have));
    const int32_t got = Receive(socket, image.data() + have, want);
    if (got == 0) return Unprotect1(MakeString("Connection terminated"));
    if (got < 0) return Unprotect1(MakeString(LastErrorName()));
    have += static_cast<uint32_t>(got);
    SetProgress(progress, have, size);
  }
  return Unprotect1(TupleFromETR(image.data(), size));
}

RV EtrSendNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (args->type != TUPLE_RV || AsTuple(args)->order != 2)
    ExecError("%s line %d, etrsend requires tuple of order 2", operand->file, operand->line);
  if (ItemValue(args, 0)->type != REF_RV)
    ExecError("%s line %d, ETRsend requires ref 1st arg", operand->file, operand->line);
  uint8_t* image = MakeETR(ItemValue(args, 1), operand);
  TdpServerSend(IntegerOf(ItemValue(args, 0)), image, static_cast<int32_t>(ETRSize(image)));
  Deallocate(image);
  Pop();
  return UnitValue;
}
