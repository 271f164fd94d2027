// File requests ("03"): offset (s32 at 6), mode (s32 at 10: 0 first chunk, 1 next chunk,
// 2 information) and a zero-terminated name from 14. Names are served only from the
// company's files folder; any other name gets the empty reply.
#pragma once
#include <cstdint>

#include "actionserver/company.h"
#include "actionserver/session.h"

// Largest file-chunk reply, length word included.
constexpr uint32_t kFileChunkReply = 32768;

Answer AnswerFileRequest(const Company& company, const uint8_t* request, uint32_t length);
