// ServerFatal: the message on the console and in a box, then exit code 1.
#include "Selvok/fatal.h"

#include <cstdio>

#include "Selvok/log.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/message_box.h"

void ServerFatal(const std::string& message, const std::string& reason) {
  Log("?Selvok Error " + message);
  if (!reason.empty()) std::fprintf(stderr, "selvok: %s: %s\n", message.c_str(), reason.c_str());
  platform::MessageBox(0, message, "Selvok Error", platform::MB_ICONERROR | platform::MB_SYSTEMMODAL);
  std::fflush(nullptr);
  platform::ExitProcess(1);
}
