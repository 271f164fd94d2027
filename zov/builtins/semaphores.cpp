// Semaphore values over this process's semaphores and the desktop's named ones, and the
// wake-up request that releases one from the window's status tick.
#include "zov/builtins/semaphores.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/desktop/named_sync.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/waitable.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"
#include "zov/window/window_timers.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// A script's semaphore: this process's own when it has no name, else the desktop's.
class ScriptSemaphore {
 public:
  explicit ScriptSemaphore(std::unique_ptr<platform::Semaphore> local) : local_(std::move(local)) {}
  explicit ScriptSemaphore(std::unique_ptr<platform::NamedSemaphore> named) : named_(std::move(named)) {}

  uint32_t Wait(uint32_t timeout_ms) { return local_ ? platform::WaitFor(*local_, timeout_ms) : named_->Wait(timeout_ms); }
  // A release past the maximum is refused and changes nothing.
  void Release() { local_ ? local_->Release() : named_->Release(); }
  int32_t Count() { return local_ ? local_->Count() : named_->Count(); }

 private:
  std::unique_ptr<platform::Semaphore> local_;
  std::unique_ptr<platform::NamedSemaphore> named_;
};

struct SemaphoreValue : Value {
  ScriptSemaphore* semaphore;  // null once closed, or when it could not be made
};

// The semaphores that values hold. The collector does not close them: a semaphore goes with
// closesemaphore, or with the process. A wake-up schedule holds its semaphore too, so that
// one closed while scheduled lives on until the schedule lets it go.
std::vector<std::shared_ptr<ScriptSemaphore>>& HeldSemaphores() {
  static std::vector<std::shared_ptr<ScriptSemaphore>> held;
  return held;
}

std::shared_ptr<ScriptSemaphore> Held(const ScriptSemaphore* semaphore) {
  for (const auto& held : HeldSemaphores())
    if (held.get() == semaphore) return held;
  return nullptr;
}

RV MakeSemaphoreValue(std::unique_ptr<ScriptSemaphore> semaphore) {
  auto* value = static_cast<SemaphoreValue*>(Alloc(static_cast<int32_t>(sizeof(SemaphoreValue))));
  value->type = SEMAPHORE_RV;
  value->semaphore = semaphore.get();
  if (semaphore) HeldSemaphores().push_back(std::move(semaphore));
  return value;
}

ScriptSemaphore* SemaphoreOf(RV value) {
  return value->type == SEMAPHORE_RV ? static_cast<SemaphoreValue*>(value)->semaphore : nullptr;
}

// The operand's open semaphore; the run ends with the message for anything else.
ScriptSemaphore* SemaphoreArgument(Operand* operand, const char* message) {
  ScriptSemaphore* semaphore = SemaphoreOf(EvalOperand(operand));
  if (!semaphore) ArgumentError(operand, message);
  return semaphore;
}

// Makes the semaphore; the error code says why it could not be made, or 183 when a named
// one existed already.
std::unique_ptr<ScriptSemaphore> CreateSemaphore(int32_t initial, int32_t maximum, const std::string& name,
                                                 int32_t* error) {
  if (name.empty()) {
    auto local = std::make_unique<platform::Semaphore>(initial, maximum);
    if (!local->IsValid()) {
      *error = static_cast<int32_t>(platform::GetLastError());
      return nullptr;
    }
    *error = 0;
    return std::make_unique<ScriptSemaphore>(std::move(local));
  }
  bool existed = false;
  auto named = platform::NamedSemaphore::Create(name, initial, maximum, &existed);
  if (!named) {
    *error = static_cast<int32_t>(platform::GetLastError());
    return nullptr;
  }
  *error = existed ? static_cast<int32_t>(platform::kErrorAlreadyExists) : 0;
  return std::make_unique<ScriptSemaphore>(std::move(named));
}

}  // namespace

RV SemaphoreNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV) ArgumentError(operand, "semaphore requires tuple");
  if (!Shaped(arguments, {{REF_RV, REF_RV, STRING_RV}}))
    ArgumentError(operand, "semaphore expects tuple of format (ref, ref, string)");
  int32_t error = 0;
  auto semaphore = CreateSemaphore(IntegerOf(ItemValue(arguments, 0)), IntegerOf(ItemValue(arguments, 1)),
                                   StringOf(ItemValue(arguments, 2)), &error);
  RV value = Protect(MakeSemaphoreValue(std::move(semaphore)));
  RV result = Protect(MakeTuple());
  AppendValue(result, value);
  AppendValue(result, MakeInteger(error));
  return Unprotect2(result);
}

RV PeeNode(Operand* operand, Operand*) {
  SemaphoreArgument(operand, "pee requires semaphore rv")->Wait(platform::kInfinite);
  return UnitValue;
}

RV VeeNode(Operand* operand, Operand*) {
  SemaphoreArgument(operand, "vee requires semaphore rv")->Release();
  return UnitValue;
}

// 0 when a unit was taken, 1 when the time ran out first; the milliseconds are the
// system's unsigned wait, so -1 waits without a limit.
RV PeeWaitNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 2)
    ArgumentError(operand, "peewait requires tuple of order 2");
  ScriptSemaphore* semaphore = SemaphoreOf(ItemValue(arguments, 0));
  if (!semaphore) ArgumentError(operand, "peewait requires semaphore as first element of tuple");
  RV timeout = ItemValue(arguments, 1);
  if (timeout->type != REF_RV) ArgumentError(operand, "peewait requires ref as second element of tuple");
  uint32_t outcome = semaphore->Wait(static_cast<uint32_t>(IntegerOf(timeout)));
  return MakeInteger(outcome == platform::kWaitObject0 ? 0 : outcome == platform::kWaitTimeout ? 1 : -1);
}

RV GetSemaphoreCountNode(Operand* operand, Operand*) {
  return MakeInteger(SemaphoreArgument(operand, "getsemaphorecount requires semaphore")->Count());
}

// A value closed already stays closed; a wake-up schedule that holds the semaphore keeps it.
RV CloseSemaphoreNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != SEMAPHORE_RV) ArgumentError(operand, "pee requires semaphore rv");
  auto* closing = static_cast<SemaphoreValue*>(value);
  std::erase_if(HeldSemaphores(), [closing](const auto& held) { return held.get() == closing->semaphore; });
  closing->semaphore = nullptr;
  return UnitValue;
}

RV WakeupNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 5)
    ArgumentError(operand, "wakeup requires tuple of order 5");
  std::shared_ptr<ScriptSemaphore> semaphore;
  if (Shaped(arguments, {{SEMAPHORE_RV, DATE_RV, TIME_RV, REF_RV, REF_RV}}))
    semaphore = Held(SemaphoreOf(ItemValue(arguments, 0)));
  if (!semaphore) ArgumentError(operand, "wakeup expects tuple of format (semaphore, date, time, ref, ref)");
  int32_t second_step = IntegerOf(ItemValue(arguments, 4));
  if (second_step >= kSecondsPerDay)
    ArgumentError(operand, "wakeup cant have time increment greater than 86400 (one day)");
  ScheduleWakeup(DrawingWindow(), [semaphore] { semaphore->Release(); }, IntegerOf(ItemValue(arguments, 1)),
                 IntegerOf(ItemValue(arguments, 2)), IntegerOf(ItemValue(arguments, 3)), second_step);
  return UnitValue;
}
