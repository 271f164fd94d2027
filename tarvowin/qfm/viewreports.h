// What the form engine tells the shell around it: status-bar texts and progress reports,
// sent to the parent of the view window (the frame), and the end of the client. Nothing
// is sent while there is no view.
#pragma once
#include <cstdint>

#include "platform/window/messages.h"

// The view window (0: none). Setting it also makes it the owner of the client's boxes.
void SetViewWindow(platform::HWND view);
platform::HWND ViewWindow();

// Pane 0 of the status bar shows the text.
void SetStatusText(const char* text);
// done x 100 / total as the progress bar's position; nothing when total is 0.
void ProgressPercent(platform::HWND window, int32_t done, int32_t total);
// Shows the progress bar at the percent with the formatted text (at most 32766 characters).
void ProgressText(platform::HWND window, int32_t percent, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The progress is over: the status bar goes back to "Loading...".
void ProgressMessage(platform::HWND window, const char* text);

// Destroys the view window and ends the client with exit code 1.
[[noreturn]] void AbortClient();
