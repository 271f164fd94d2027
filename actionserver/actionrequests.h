// Action requests ("01"): workstation at 6-8, a two-character action name at 9-10, ten
// digits, then the data text from 21. The reply: status word at 4 ("ACK ", "NAK " refused,
// "DAK " shown), kind letter at 16, target state code at 17, second letter at 55 and the
// message text from 56.
#pragma once
#include <cstdint>

#include "actionserver/company.h"
#include "actionserver/session.h"

constexpr uint32_t kActionDataOffset = 21;
// Largest action request and reply, length word included.
constexpr uint32_t kActionLimit = 8192;

// The actions the server knows: "SO" signs the connection on with the data text's first
// word as the user and its second as the password. Any other gets "NAK " and
// "Unknown action XX".
Answer AnswerActionRequest(Company& company, Session& session, const uint8_t* request, uint32_t length);
