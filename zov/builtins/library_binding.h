// Binding the routines of a system library that is opened on first use with dlopen, so that
// a run that never needs the library does not map it.
#pragma once
#include <dlfcn.h>

// Sets *routine to the library's routine of that name; false when it has none.
template <typename Routine>
bool Bind(void* library, const char* name, Routine* routine) {
  *routine = reinterpret_cast<Routine>(dlsym(library, name));
  return *routine != nullptr;
}
