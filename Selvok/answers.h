// Answers that carry no content: a status line, "Content-Length: 0" and "Connection: close".
#pragma once
#include "Selvok/tls.h"

// 400, 404, 413, 414, 431, 500 or 504; false when it could not be sent.
bool SendStatus(TlsConnection& tls, int status);
