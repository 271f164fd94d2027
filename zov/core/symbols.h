// The symbol tree: one lasting Symbol per distinct identifier of the script, and the
// manifests made by define. Names are told apart by their first 32 characters.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"

// The symbol named name; when there is none, a new identifier symbol if insert is set,
// else null.
Symbol* FindSymbol(const char* name, bool insert);

// Makes symbol a manifest holding value; a symbol that already is one is a compile-time
// error.
void DefineManifest(Symbol* symbol, int32_t value);
// Whether name is a manifest, and its value (0 when it is not). Asking enters the name
// as an identifier when it is new.
bool IsManifest(const char* name);
int32_t ManifestValue(const char* name);
