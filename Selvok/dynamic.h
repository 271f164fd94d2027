// Dynamic requests: a zov script of the program folder's "ws" folder answers them. The
// request reaches the script through the shared blocks "headers%06d" and "content%06d" and
// its command line; the script's whole answer comes back through the relay block
// "service%06d" and goes to the client as it arrives.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "Selvok/connection.h"
#include "Selvok/request.h"
#include "Selvok/tls.h"

// The largest body a script can be handed: "content%06d" holds it after a 32-bit length, in
// whole pages.
constexpr int64_t kMostScriptBody = 0xFFFFFFFFll - 0xFFFF;

// The longest command line a script is started with: zov keeps no more of it, and a cut line
// would lose the arguments at its end.
constexpr size_t kMostChildCommandLine = 1023;

// Whether a script may be run for the request at all: its URL has no ".." segment, and
// neither the URL, the query nor the Host value holds a double quote or a NUL, which would
// change the words of the script's command line. A refused request gets no answer.
bool MayRunScript(const RequestLine& line, std::string_view host);

// Chooses the script, starts zov on it and relays its answer to the client until it ends.
// The script's failure to start, or its end before it answered, gets 500; a script still
// running at the time limit is killed, and gets 504 when it had not answered.
void RunDynamicRequest(const Server& server, TlsConnection& tls, const RequestLine& line, const std::string& extension,
                       std::string_view host, uint32_t number);
