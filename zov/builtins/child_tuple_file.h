// The file through which a parent interpreter and its child exchange one tuple each way:
// pid<P>.etr in the zov folder of the user's local application data, P being the parent's
// process id. It holds exactly one ETR image. The folder is the user's alone (made with mode
// 0700), the file is made afresh with mode 0600 and never reached through a symbolic link,
// and a file or folder that is not the user's own counts as missing.
#pragma once
#include <cstdint>
#include <string>

#include "zov/core/value.h"

// Replaces the file of parent with the image; make_folder makes the zov folder when it is
// missing. False with the last error set; path receives the file's path either way.
bool WriteChildTuple(int32_t parent, const uint8_t* image, uint32_t size, bool make_folder, std::string* path);

// Takes the file of parent: the tuple its image stands for (or TupleFromETR's failure text),
// and the file is deleted. A missing or empty file gives the empty tuple.
RV TakeChildTuple(int32_t parent);

// True while the file of parent is there.
bool ChildTupleWaiting(int32_t parent);
