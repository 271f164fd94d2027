// The report's connection to the action server in server-records mode: made once, then
// signed on as the report's user before any record request, with the ticket the client
// that started the report asked the server for. A report that cannot sign on ends; it
// never runs on without its user's rights.
#pragma once
#include <cstdint>

// Sets the server-records flag, connects to the server (ten tries a second apart, the last
// failure fatal) and signs on. Answers 0 when no socket could be made, else 1.
int32_t ConnectRecordServer(const char* host, int32_t port);
// Action "SO" with the user code (characters 7-18 of the variable "UserKey") and the
// variable "SignOnTicket" as its password. Fatal "Cannot sign on to the action server as
// %s" with the user code when the server refuses.
void SignOnRecordServer();
