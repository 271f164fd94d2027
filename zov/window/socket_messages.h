// The interpreter window's part in Tdp serving: the listen request that the `listen`
// builtin posts, the socket notifications handed to the Tdp layer on the window's thread,
// and the event code of a client socket with data queued for the script.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Posted by `listen`: wParam the port, lParam the address to bind (network order).
constexpr uint32_t kListenRequestMessage = 32771;

// Handles the listen request and the socket notifications (1028, 1030, 1031, 1038) on the
// window's thread. The listen request answers the waiting `listen`
// builtin with the byte 1 on the window's keyboard queue once the socket listens.
void SocketWindowMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam);
// From now on data on a client socket that asked for notifications puts its event code on
// the current output window's command queue.
void InstallSocketEventSink();
