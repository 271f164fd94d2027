// Sign-on tickets: a signed-on connection asks for one (action "TK") and hands it to a
// program it starts, which signs on with it in place of the user's password. A ticket is
// good for the user it was issued to while the connection that asked for it stays open;
// it is never logged.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SignOnTickets {
 public:
  // A fresh ticket of 32 hex digits from the system's random source, held by the
  // connection; "" when no random bytes could be had. A connection holds at most
  // kHeldPerConnection tickets: a new one ends its oldest.
  std::string Issue(const std::string& user, uint64_t connection);
  // Whether the ticket is live and was issued to the user.
  bool Admits(const std::string& user, const std::string& ticket);
  // Ends every ticket the connection asked for.
  void Drop(uint64_t connection);

  static constexpr size_t kHeldPerConnection = 16;

 private:
  struct Ticket {
    std::string user;
    std::string text;
    uint64_t connection;
  };
  std::mutex lock_;
  std::vector<Ticket> tickets_;
};
