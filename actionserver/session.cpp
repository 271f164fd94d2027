// The empty reply: a message of its length word alone.
#include "actionserver/session.h"

#include "platform/base/bytes.h"

using namespace platform::bytes;

Answer EmptyAnswer(std::string log) {
  Answer answer{std::vector<uint8_t>(4), std::move(log)};
  PutU32(answer.reply.data(), 4);
  return answer;
}
