// One connection, one request: what every connection thread shares, and the thread's routine.
#pragma once
#include <openssl/ssl.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "Selvok/settings.h"
#include "platform/sockets/socket.h"

// Numbers requests 1 to 999999, then 1 again; the number names the request's shared blocks.
class RequestCounter {
 public:
  explicit RequestCounter(uint32_t first) : next_(first) {}
  uint32_t Next();

 private:
  std::mutex lock_;
  uint32_t next_;
};

struct Server {
  Server(SSL_CTX* context, std::string id, std::string working, std::string program, const Settings& chosen,
         uint16_t listening)
      : tls(context),
        companyId(std::move(id)),
        workingFolder(std::move(working)),
        programFolder(std::move(program)),
        settings(chosen),
        port(listening),
        counter(chosen.firstRequestNumber) {}
  SSL_CTX* const tls;  // shared by every connection, only read after start
  const std::string companyId;
  const std::string workingFolder;  // static files are looked up below it; the scripts run in it
  const std::string programFolder;  // in Windows form: zov and the ws scripts are taken from it
  const Settings settings;
  const uint16_t port;  // the port listened on, which scripts are told
  RequestCounter counter;
};

// Serves one accepted connection on the calling thread: takes the next request number,
// completes the handshake, reads one request, answers it and closes the connection. Answers 0.
uint32_t ServeSocket(Server& server, platform::Socket socket);
