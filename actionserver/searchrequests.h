// Key searches ("05" and "16", 84 bytes): a 56-byte key at 6, its key type at 62 and five
// s32 values at 64: start, bytes per record, count, count / 2, key match length. The reply
// holds count keys of 56 bytes, count u32 addresses, then for each key whose text is not
// blank the record's bytes from its key on, as many as the bytes per record.
// The keys walked are those of the key type at 62 (a client searching a name-search field
// sends "02" with another record's key); "05" keeps to that key type, "16" to the key's
// first match-length bytes. The start is a number of entries to move the window on; a
// value of 1024 or more is a disk address (the client's record), whose entry among the
// equal keys becomes the window's middle line.
#pragma once
#include <cstdint>

#include "actionserver/company.h"
#include "actionserver/progress.h"
#include "actionserver/session.h"

// Largest search reply a client reads, length word included.
constexpr uint32_t kSearchReply = 8196;

Answer AnswerSearchRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length,
                           Progress& progress);
