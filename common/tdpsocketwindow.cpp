// The window-thread side of Tdp sockets: the listening socket, and the handler of the
// socket messages that accepts clients and puts what they send, and their closes, into the
// queues the interpreter (or report) thread reads.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>

#include "common/configuration.h"
#include "common/failure.h"
#include "common/memory.h"
#include "common/tdp.h"
#include "common/tdpserver.h"
#include "common/tdpsockets.h"
#include "platform/base/lasterror.h"
#include "platform/sockets/socket.h"
#include "platform/threads/sync_objects.h"
#include "platform/threads/waitable.h"
#include "platform/window/socket_notifier.h"
#include "platform/window/window.h"

namespace {

uint32_t listen_address = 0;
int32_t listening_socket = 0;
// The window whose thread accepts and reads the clients.
std::atomic<platform::HWND> listening_window{0};
// Released by the window thread once it stopped reading a withdrawn socket.
platform::Semaphore stopped_reading(0, 1);
std::atomic<ProCon*> accept_queue{nullptr};
std::atomic<void (*)(platform::HWND, int32_t)> client_event_sink{nullptr};

constexpr int32_t kWouldBlock = 10035;

const char* LastSocketErrorName() { return ErrorName(static_cast<int32_t>(platform::GetLastError())); }

}  // namespace

void SetTdpListenAddress(uint32_t networkAddress) { listen_address = networkAddress; }

void TdpListen(platform::HWND window, int32_t port) {
  ClientDataQueue = CreateProCon();
  TdpStartup();
  platform::Socket socket = platform::CreateSocket(AF_INET, SOCK_STREAM, 0);
  if (socket == platform::kInvalidSocket) FatalError("socket(...) error %s", LastSocketErrorName());
  // A server started again at once must get its port back while old connections linger.
  int reuse = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  SetLocalAddressText(listen_address);
  platform::SocketAddress address;
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  ipv4.sin_port = htons(static_cast<uint16_t>(port));
  ipv4.sin_addr.s_addr = listen_address;
  std::memcpy(&address.storage, &ipv4, sizeof ipv4);
  address.length = sizeof ipv4;
  if (!platform::BindSocket(socket, address)) {
    FatalError("listen, cannot bind %s because %s", LocalAddressText(), LastSocketErrorName());
  }
  if (!platform::ListenSocket(socket, SOMAXCONN)) FatalError("cannot listen(TdpClient) because %s", LastSocketErrorName());
  if (!platform::AsyncSelect(socket, window, kTdpListenMessage, platform::FD_ACCEPT)) {
    FatalError("cannot WSAAsyncSelect(TdpClient) because %s", LastSocketErrorName());
  }
  TdpOwnSocket(socket);
  listening_socket = socket;
  listening_window = window;
  LocalHostName();
}

int32_t TdpListeningSocket() { return listening_socket; }

bool TdpWithdrawSocket(int32_t socket, std::string* queued) {
  if (!TdpReadsSocket(socket) ||
      !platform::PostMessage(listening_window, kTdpWithdrawSocketMessage, static_cast<platform::WPARAM>(socket), 0))
    return false;
  // Until the window thread gets to the request it may still queue the socket's data, and
  // may be waiting on a full queue: the records are taken as they come.
  do {
    TdpCollectRecordsOf(socket, queued);
  } while (platform::WaitFor(stopped_reading, 1) != platform::kWaitObject0);
  TdpCollectRecordsOf(socket, queued);
  return true;
}

ProCon* TdpAcceptQueue() {
  if (accept_queue.load() == nullptr) accept_queue.store(CreateProCon());
  return accept_queue.load();
}

void SetTdpClientEventSink(void (*sink)(platform::HWND window, int32_t eventCode)) { client_event_sink.store(sink); }

namespace {

void AcceptClient(platform::HWND window, int32_t listener, uint32_t error) {
  if (error != 0) FatalError("WSA_ACCEPT error");
  platform::Socket client = platform::AcceptSocket(listener);
  if (client == platform::kInvalidSocket) return;
  TdpOwnAcceptedSocket(client);
  if (!platform::AsyncSelect(client, window, kTdpAcceptedSocketMessage, platform::FD_READ | platform::FD_CLOSE)) {
    FatalError("At Accept WSAAsyncSelect() failed because %s", LastSocketErrorName());
  }
  ProCon* queue = accept_queue.load();
  if (queue == nullptr) return;
  SemWait(queue->excsem);
  ProduceInt(queue, client);
  SemSignal(queue->excsem);
}

// The peer ended: its close record is queued once however many events report it.
void QueueEnd(ProCon* queue, int32_t socket, const char* missingQueue) {
  if (!TdpSocketEnded(socket)) return;
  if (queue == nullptr) FatalError("%s", missingQueue);
  TdpQueueClose(queue, socket);
}

// One receive into a new block queued as a data record. False when the peer ended (nothing
// received, or a failure); a receive that would block is no end.
bool ReceiveChunk(ProCon* queue, int32_t socket, const char* missingQueue) {
  uint8_t chunk[kTdpChunkSize];
  int32_t got = platform::ReceiveSocket(socket, chunk, sizeof chunk);
  if (got < 0) return static_cast<int32_t>(platform::GetLastError()) == kWouldBlock;
  if (got == 0) return false;
  if (queue == nullptr) FatalError("%s", missingQueue);
  auto* block = static_cast<uint8_t*>(Allocate(got));
  std::memcpy(block, chunk, static_cast<size_t>(got));
  TdpQueueChunk(queue, socket, got, block);
  return true;
}

// tarvo and the report programs read their own client socket here too.
void ClientSocketEvent(int32_t socket, uint32_t event) {
  if (event == platform::FD_READ) {
    if (!ReceiveChunk(TdpClientQueue(), socket, "WSA_READSERVER pcServer NULL")) TdpCloseSocket(socket);
  } else if (event == platform::FD_WRITE) {
    TdpClientSocketWritable();
  } else {
    TdpCloseSocket(socket);
  }
}

}  // namespace

void TdpSocketMessage(platform::HWND window, uint32_t message, int32_t socket, uint32_t eventWord) {
  uint32_t event = platform::LoWord(eventWord);
  uint32_t error = platform::HiWord(eventWord);
  constexpr const char* kMissingClientQueue = "WSA_READCLIENT pcClient NULL";
  switch (message) {
    case kTdpListenMessage:
      AcceptClient(window, socket, error);
      break;
    case kTdpClientSocketMessage:
      if constexpr (kLibraryConfiguration == LibraryConfiguration::kInterpreter) {
        auto sink = client_event_sink.load();
        if (event == platform::FD_READ && sink != nullptr) sink(window, TdpClientEventCode());
      } else {
        ClientSocketEvent(socket, event);
      }
      break;
    case kTdpAcceptedSocketMessage:
      // A socket withdrawn meanwhile is read by its new reader alone.
      if (!TdpReadsSocket(socket)) break;
      if (event == platform::FD_CLOSE ||
          (event == platform::FD_READ && !ReceiveChunk(ClientDataQueue, socket, kMissingClientQueue))) {
        QueueEnd(ClientDataQueue, socket, kMissingClientQueue);
      }
      break;
    case kTdpShutdownSendMessage:
      platform::ShutdownSocket(socket, platform::ShutdownHow::kSend);
      break;
    case kTdpWithdrawSocketMessage:
      TdpStopReading(socket);
      stopped_reading.Release();
      break;
    default:
      break;
  }
}
