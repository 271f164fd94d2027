// Text transfers from the client's serial devices ("11" begin, "12" data, "13" end), each
// with the 26-byte header (length, code, eight blanks, twelve zero bytes) and a data part
// whose length word counts itself. "11" names the target "\work\scans\NAME": the file NAME
// in the folder work/scans beneath the company folder. One transfer at a time: a second
// "11" while one runs is refused with "NAK ". The file appears under its name, durable, when
// "13" is acknowledged; until then it is a temporary file beside it.
#pragma once
#include <cstdint>

#include "actionserver/company.h"
#include "actionserver/session.h"

Answer AnswerTransferRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length);

// Drops the connection's unfinished transfer, if it has one (the connection has ended).
void AbandonTransfer(const Session& session);
