// One client connection's state and what a request handler gets and gives back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Authority a connection needs, from the signed-on user's stored level: any signed-on user
// reads, levels above 2 write records, levels above 6 delete them. The company's write
// table may ask more for a record type.
constexpr int32_t kReadAuthority = 0;
constexpr int32_t kWriteAuthority = 3;
constexpr int32_t kDeleteAuthority = 7;

struct Session {
  uint64_t id = 0;        // the connection's number, unique while the server runs
  std::string peer;       // "address:port"
  std::string user;       // empty until a sign-on succeeds
  int32_t authority = 0;  // 0 until a sign-on succeeds
  bool SignedOn() const { return !user.empty(); }
};

// A handler's answer: the reply message (length word included) and the end of the
// request's log line.
struct Answer {
  std::vector<uint8_t> reply;
  std::string log;
};

// A reply that carries nothing but its own length word.
Answer EmptyAnswer(std::string log);
