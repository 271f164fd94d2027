// A table of a shared library's routines, filled the first time one of them is called
// (graphics_library.cpp): a program maps the library only once it needs it.
#pragma once
#include <atomic>

// A member of a routine table, typed as the library's own header declares the routine.
#define TARVO_ROUTINE_POINTER(name) decltype(&::name) name;

namespace platform {

template <typename Routines>
class LibraryTable {
 public:
  static const Routines& Get() {
    const Routines* routines = loaded_.load(std::memory_order_acquire);
    return routines ? *routines : Load();
  }

 private:
  // Opens the libraries and fills the table once, however many threads ask. When one cannot
  // be opened, says which and why on standard error and ends the process with exit code 1:
  // nothing that needs it can work.
  static const Routines& Load();
  static inline std::atomic<const Routines*> loaded_{nullptr};
};

}  // namespace platform
