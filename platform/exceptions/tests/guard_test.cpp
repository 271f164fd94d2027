/*
 * Checks the crash guard by raising real faults and comparing what RunGuarded reports. Small
 * out-of-line helpers cause the bad read, the division by zero, the endless recursion and the
 * illegal instruction, and FaultOf reduces a guarded run to one number, with 0 for a body that
 * ended normally. Later tests cover nesting, a small stack on another thread, C++ exceptions
 * passing through, and a fault with no guard around it.
 */
#include "platform/exceptions/guard.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

using namespace platform;

namespace {
// Faults the sanitizers would report before the hardware sees them are made out of their
// sight: the guard must meet the real signal.
__attribute__((no_sanitize("undefined", "address"), noinline)) int ReadThrough(volatile int* pointer) {
  return *pointer;
}

__attribute__((no_sanitize("undefined"), noinline)) int Divide(int a, int b) {
  // volatile forces both operands to be loaded at run time, so the compiler can neither fold the
  // division nor drop it.
  volatile int dividend = a, divisor = b;
  volatile int quotient = dividend / divisor;
  return quotient;
}

__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  // The addition after the call keeps this from becoming a tail call that reuses one frame. Depth
  // starts at 0 and rises, and with at least 1 KiB per frame a 512 KiB stack is used up within 512
  // calls.
  return depth < 0 ? 0 : Recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void IllegalInstruction() { __builtin_trap(); }

uint32_t FaultOf(const std::function<void()>& body) {
  GuardedFault fault;
  return RunGuarded(body, &fault) ? 0 : fault.code;
}
}  // namespace

TEST(Guard, ReportsTheWindowsCodeOfEachFault) {
  struct Case {
    const char* what;
    std::function<void()> body;
    uint32_t code;
  } cases[] = {
      {"null read", [] { ReadThrough(nullptr); }, kExceptionAccessViolation},
      {"wild read", [] { ReadThrough(reinterpret_cast<int*>(uintptr_t(16))); }, kExceptionAccessViolation},
      {"integer division by zero", [] { Divide(7, 0); }, kExceptionIntDivideByZero},
      {"illegal instruction", [] { IllegalInstruction(); }, kExceptionIllegalInstruction},
      {"no fault", [] {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultOf(c.body), c.code) << c.what;
}

TEST(Guard, GivesTheFaultingInstruction) {
  GuardedFault fault;
  ASSERT_FALSE(RunGuarded([] { ReadThrough(nullptr); }, &fault));
  EXPECT_NE(fault.address, 0u);
}

TEST(Guard, NestsPerThread) {
  std::vector<std::string> events;
  GuardedFault outer_fault;
  bool outer_done = RunGuarded(
      [&] {
        GuardedFault inner_fault;
        bool inner_done = RunGuarded([] { ReadThrough(nullptr); }, &inner_fault);
        events.push_back(inner_done ? "inner done" : "inner caught");
        events.push_back("outer goes on");
        // The inner guard has been left by now, so this second fault must reach the outer one.
        Divide(1, 0);
        events.push_back("not reached");
      },
      &outer_fault);
  EXPECT_FALSE(outer_done);
  EXPECT_EQ(outer_fault.code, kExceptionIntDivideByZero);
  EXPECT_EQ(events, (std::vector<std::string>{"inner caught", "outer goes on"}));
  EXPECT_EQ(FaultOf([] { ReadThrough(nullptr); }), kExceptionAccessViolation) << "the guard is usable again";
}

TEST(Guard, CatchesAStackOverflowOnAnotherThread) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 512 * 1024);
  uint32_t code = 0;
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* result) -> void* {
                  *static_cast<uint32_t*>(result) = FaultOf([] { Recurse(0); });
                  return nullptr;
                },
                &code),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(code, kExceptionStackOverflow);
}

TEST(Guard, LetsCppExceptionsThroughAndStaysSound) {
  GuardedFault fault;
  EXPECT_THROW(RunGuarded([] { throw std::runtime_error("x"); }, &fault), std::runtime_error);
  // A throw leaves RunGuarded without its normal return, so another fault checks that guarding
  // still works on this thread.
  EXPECT_EQ(FaultOf([] { Divide(1, 0); }), kExceptionIntDivideByZero);
}

TEST(GuardDeathTest, FaultOutsideEveryGuardStillEndsTheProcess) {
  GuardedFault fault;
  // A finished guard comes first, to show that it does not go on catching faults after it has
  // returned.
  RunGuarded([] {}, &fault);
  EXPECT_DEATH(ReadThrough(nullptr), "");
}
