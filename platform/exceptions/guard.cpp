// The crash guard: handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL that run on an alternate
// stack (so a stack overflow can be caught) and siglongjmp back to the innermost guard of
// the faulting thread.
#include "platform/exceptions/guard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <mutex>

namespace platform {

namespace {
constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// The guard looks at most this far below the lowest stack address for a fault that means
// the stack ran out (a function with a large frame may skip over the guard page).
constexpr uintptr_t kStackOverflowReach = 1u << 20;
constexpr size_t kAlternateStackSize = 256 * 1024;

struct GuardFrame {
  sigjmp_buf jump;
  GuardFrame* outer;
  GuardedFault fault;
};

struct sigaction previous_actions[NSIG];
std::once_flag handlers_installed;

// This thread's alternate stack, when the guard had to provide one.
struct AlternateStack {
  void* memory = nullptr;
  ~AlternateStack() {
    if (!memory) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
      munmap(memory, kAlternateStackSize);
    }
  }
};

thread_local GuardFrame* innermost = nullptr;
thread_local AlternateStack alternate_stack;
thread_local uintptr_t stack_low = 0;

void EnsureAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= 64 * 1024)
    return;
  void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kAlternateStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kAlternateStackSize);
    return;
  }
  alternate_stack.memory = memory;
}

void FindStackLow() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &address, &size) == 0) stack_low = uintptr_t(address);
  pthread_attr_destroy(&attributes);
}

bool IsStackOverflow(const siginfo_t* info) {
  uintptr_t address = uintptr_t(info->si_addr);
  return stack_low != 0 && address < stack_low + 4096 && address + kStackOverflowReach >= stack_low;
}

uint32_t ExceptionCode(int signal_number, const siginfo_t* info) {
  switch (signal_number) {
    case SIGSEGV:
      return IsStackOverflow(info) ? kExceptionStackOverflow : kExceptionAccessViolation;
    case SIGBUS:
      return info->si_code == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
    case SIGILL:
      return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? kExceptionPrivInstruction
                                                                           : kExceptionIllegalInstruction;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTOVF: return kExceptionIntOverflow;
        case FPE_FLTDIV: return kExceptionFltDivideByZero;
        case FPE_FLTOVF: return kExceptionFltOverflow;
        case FPE_FLTUND: return kExceptionFltUnderflow;
        case FPE_FLTRES: return kExceptionFltInexactResult;
        case FPE_FLTINV: return kExceptionFltInvalidOperation;
        case FPE_FLTSUB: return kExceptionArrayBoundsExceeded;
        default: return kExceptionIntDivideByZero;
      }
  }
  return kExceptionAccessViolation;
}

uintptr_t InstructionAddress(void* context) {
#if defined(__x86_64__)
  return uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

// A fault no guard wants: the handler that was there before ours decides.
void PassOn(int signal_number, siginfo_t* info, void* context) {
  const struct sigaction& before = previous_actions[signal_number];
  if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
    before.sa_sigaction(signal_number, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal_number);
    return;
  }
  // Default action: restore it and let the signal take its course once this handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void OnFault(int signal_number, siginfo_t* info, void* context) {
  GuardFrame* frame = innermost;
  if (!frame) {
    PassOn(signal_number, info, context);
    return;
  }
  frame->fault.code = ExceptionCode(signal_number, info);
  frame->fault.address = InstructionAddress(context);
  innermost = frame->outer;
  siglongjmp(frame->jump, 1);
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kGuardedSignals) sigaction(signal_number, &action, &previous_actions[signal_number]);
}
}  // namespace

bool RunGuarded(const std::function<void()>& body, GuardedFault* fault) {
  std::call_once(handlers_installed, InstallHandlers);
  EnsureAlternateStack();
  if (stack_low == 0) FindStackLow();

  GuardFrame frame;
  frame.outer = innermost;
  if (sigsetjmp(frame.jump, 1) != 0) {
    // innermost was reset to frame.outer by the handler.
    *fault = frame.fault;
    return false;
  }
  innermost = &frame;
  try {
    body();
  } catch (...) {
    innermost = frame.outer;
    throw;
  }
  innermost = frame.outer;
  return true;
}

}  // namespace platform
