// Action requests ("01"): workstation at 6-8, a two-character action name at 9-10, then the
// text the caller built. Two layouts:
// - a script's (ten '0' at 11-20): the data text from 21; the reply has its second letter at
//   53 and its message from 54;
// - the desktop client's (any other bytes there): the target state's code at 19-20, the user
//   name at 45-64 and the password from 65 for a sign-on; the reply has its second letter at
//   55 and its message from 56.
// Both replies: status word at 4 ("ACK ", "NAK " refused, "DAK " shown), kind letter at 16,
// target state code at 17.
#pragma once
#include <cstdint>

#include "actionserver/company.h"
#include "actionserver/session.h"

constexpr uint32_t kActionDataOffset = 21;
// Largest action request and reply, length word included.
constexpr uint32_t kActionLimit = 8192;

// "SO" signs the connection on, with the user's password or a live ticket of the user;
// "TK" gives a signed-on connection a ticket (reply message: 32 hex digits); a signed-on
// connection may ask for the actions of the company's action table. Anything else gets
// "NAK " and "Unknown action XX".
Answer AnswerActionRequest(Company& company, Session& session, const uint8_t* request, uint32_t length);
