// The desktop client's small requests:
// - "04" (64 bytes): a field's name at 30-61 and the typed character at 62; the reply is
//   the request with the first key of the field's record type that begins with that
//   character at 30-61, or blanks;
// - "06" (186 bytes): a report run; the reply is the request with a new run number, four
//   digits and a zero byte, at 150;
// - "07": a note, its text beginning with the code; stored in the company folder's notes.txt
//   with the time and the user, then acknowledged.
#pragma once
#include <cstdint>

#include "actionserver/company.h"
#include "actionserver/session.h"

constexpr uint32_t kFieldRequestSize = 64;
constexpr uint32_t kReportRunSize = 186;

Answer AnswerFieldRequest(Company& company, const Session& session, const uint8_t* request, uint32_t length);
Answer AnswerReportRun(Company& company, const Session& session, const uint8_t* request, uint32_t length);
Answer AnswerNote(Company& company, const Session& session, const uint8_t* request, uint32_t length);

// The reply of the client's small requests that carry only a status word: "ACK " or "NAK ",
// then the message.
Answer StatusAnswer(bool accepted, const std::string& message, std::string log);
