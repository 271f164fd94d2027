// The zov program with one more primitive, NullDereference, which reads a member of a
// record through a null pointer: a fault inside a builtin, for the crash guard's tests.
//   zov_faulting SCRIPT [ARGUMENTS...]
#include <cstdint>

#include "zov/main/startup.h"

namespace {

// The member's address is computed as a plain number, as a record read through a null
// pointer would reach it; the sanitizers' null check would otherwise end the run first.
RV NullDereference(RV) {
  constexpr uintptr_t kMemberOffset = 8;
  volatile int* member = reinterpret_cast<volatile int*>(kMemberOffset);
  return MakeInteger(*member);
}

}  // namespace

int main(int argc, char** argv) { RunZov(argc, argv, {{"NullDereference", NullDereference}}); }
