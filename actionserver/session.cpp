// The empty reply: a message of its length word alone.
#include "actionserver/session.h"

#include "common/dbfiles/lebytes.h"

Answer EmptyAnswer(std::string log) {
  Answer answer{std::vector<uint8_t>(4), std::move(log)};
  PutU32(answer.reply.data(), 4);
  return answer;
}
