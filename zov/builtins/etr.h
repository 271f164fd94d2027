// ETR images: the one binary form of a tuple value wherever a tuple leaves memory (stores,
// registry values, the clipboard, sockets, files of child interpreters).
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

// The image of a tuple value, one block from Allocate that the caller frees with Deallocate.
// A non-tuple or an element of a type that has no image ends the run with a run-time error
// naming the operand's place.
uint8_t* MakeETR(RV value, Operand* operand);
// The total size an image states in its first word.
uint32_t ETRSize(const uint8_t* image);

// The tuple an image stands for, or a string value with the failure text when the image is
// short, oversized, fails its checksum or states lengths beyond the available bytes. A null
// image gives an empty tuple. The image is only read.
RV TupleFromETR(const uint8_t* image, int64_t available);
// TupleFromETR without the checksum test; nested images are rebuilt through it.
RV BuildFromETR(const uint8_t* image, int64_t available);

// t2etr and etr2t.
RV T2EtrNode(Operand* operand, Operand*);
RV Etr2TNode(Operand* operand, Operand*);
