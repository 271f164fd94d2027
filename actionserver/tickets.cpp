// Tickets in memory only, compared in constant time.
#include "actionserver/tickets.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <algorithm>

namespace {

constexpr size_t kTicketBytes = 16;

}  // namespace

std::string SignOnTickets::Issue(const std::string& user, uint64_t connection) {
  unsigned char bytes[kTicketBytes];
  // A short read counts as failure too, and returning before the lock is taken leaves the held
  // tickets as they were.
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  std::lock_guard<std::mutex> hold(lock_);
  const auto held = std::count_if(tickets_.begin(), tickets_.end(), [&](const Ticket& t) { return t.connection == connection; });
  // New tickets go to the back, so the first match is the connection's oldest. Erasing before the
  // push keeps the count at the limit: with 16 held, a 17th displaces the first.
  if (static_cast<size_t>(held) >= kHeldPerConnection) {
    tickets_.erase(std::find_if(tickets_.begin(), tickets_.end(), [&](const Ticket& t) { return t.connection == connection; }));
  }
  tickets_.push_back({user, text, connection});
  return text;
}

bool SignOnTickets::Admits(const std::string& user, const std::string& ticket) {
  std::lock_guard<std::mutex> hold(lock_);
  bool admitted = false;
  for (const Ticket& t : tickets_) {
    // The sizes must match first, because CRYPTO_memcmp reads ticket.size() bytes from both sides.
    const bool same = t.text.size() == ticket.size() && CRYPTO_memcmp(t.text.data(), ticket.data(), ticket.size()) == 0;
    // The loop runs on after a match, and the ticket stays in the list, so it can admit again.
    admitted = admitted || (same && t.user == user);
  }
  return admitted;
}

void SignOnTickets::Drop(uint64_t connection) {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(tickets_, [&](const Ticket& t) { return t.connection == connection; });
}
