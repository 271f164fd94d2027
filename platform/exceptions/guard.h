// The crash guard: runs a function so that a hardware fault inside it (a bad memory access,
// an integer division by zero, an illegal instruction, a stack overflow) returns to the
// guard with the fault's Windows exception code instead of ending the process. Guards nest
// per thread; the innermost one catches. A fault outside every guard goes on to whatever
// handled it before (the default action, or a sanitizer's report).
//
// Code left by a fault is abandoned mid-way: locks it held stay held and objects it was
// building stay half-built, so a caller uses the guard only to report and wind up.
#pragma once
#include <cstdint>
#include <functional>

namespace platform {

// Windows exception codes.
enum : uint32_t {
  kExceptionDatatypeMisalignment = 0x80000002u,
  kExceptionAccessViolation = 0xC0000005u,
  kExceptionInPageError = 0xC0000006u,
  kExceptionIllegalInstruction = 0xC000001Du,
  kExceptionArrayBoundsExceeded = 0xC000008Cu,
  kExceptionFltDenormalOperand = 0xC000008Du,
  kExceptionFltDivideByZero = 0xC000008Eu,
  kExceptionFltInexactResult = 0xC000008Fu,
  kExceptionFltInvalidOperation = 0xC0000090u,
  kExceptionFltOverflow = 0xC0000091u,
  kExceptionFltUnderflow = 0xC0000093u,
  kExceptionIntDivideByZero = 0xC0000094u,
  kExceptionIntOverflow = 0xC0000095u,
  kExceptionPrivInstruction = 0xC0000096u,
  kExceptionStackOverflow = 0xC00000FDu,
};

struct GuardedFault {
  uint32_t code = 0;
  // The address of the faulting instruction.
  uintptr_t address = 0;
};

// True when body ran to its end; false when a fault ended it, *fault then telling which.
bool RunGuarded(const std::function<void()>& body, GuardedFault* fault);

}  // namespace platform
