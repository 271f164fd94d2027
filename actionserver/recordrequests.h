// Record requests ("02"): the 26-byte header (length, "02", workstation, instance, request
// code, 0, key match length, sequence or authority, disk address, largest reply) and a key,
// a key pair or a record; answered with the header repeated, the result at 18 and the data
// part (its length word counting itself) at 26.
#pragma once
#include <cstdint>

#include "actionserver/company.h"
#include "actionserver/session.h"

Answer AnswerRecordRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length);
// Whether a record request asks to change the files (a new, written or deleted record).
bool IsRecordChange(const uint8_t* request, uint32_t length);
