// The one allocator of the suite: zero-filled blocks whose failure ends the process.
#pragma once
#include <cstdint>

// A zero-filled block of at least size bytes. Failure is fatal.
void* Allocate(int32_t size);
// Frees a block from Allocate or Reallocate. A null block is fatal.
void Deallocate(void* block);
// Resizes a block (null acts as Allocate); the grown part is zero-filled, the block may
// move. A size of 0 is fatal in the interpreter and report configurations.
void* Reallocate(void* block, int32_t size);
// The usable size of a block from Allocate or Reallocate.
int32_t HeapBlockSize(void* block);
// A zero-terminated copy of text in a new Allocate block.
char* StrDup(const char* text);
// Bytes currently allocated, as the memorydata builtin reports them (signed 32-bit, wraps).
// The client configuration keeps no running total and answers 0.
int32_t AllocatedBytes();
