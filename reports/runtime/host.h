// The report host: the program's entry, the report window and its procedure on the main
// thread, and the report thread that runs the report body (ReportMain). The window turns
// keys into the keyboard queue, tells progress in its title every second and ends the
// process when the report is over; with "ServerReporting" in the environment it stays
// hidden and the output is a command stream.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/procon.h"
#include "platform/window/messages.h"

// The report body, defined by each report program; it runs on the report thread with
// report arithmetic (truncating, no floating-point traps) in force.
void ReportMain();

// The entry: registers the classes, makes the window, whose creation starts the body on the
// report thread, and runs the message loop. Answers the quit message's code, or 0 when the
// window could not be made.
int32_t ReportWinMain(int32_t show, void (*body)());
// "DWIN" for the report window and "QUILLANEDIT", a copy of the system edit class for the
// input fields of report pages; fatal "Cannot GetClassInfo" without the edit class.
bool RegisterReportClasses();
platform::HWND CreateReportWindow(int32_t show);
platform::LRESULT ReportWindowProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                   platform::LPARAM lParam);
// Tab, Enter and the down arrow move to the next input field of the report (after the
// last, the first) and select its text; Tab, line feed and carriage return are not typed.
platform::LRESULT ReportEditProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
// An input field of class "QUILLANEDIT" joins the report's fields, in order.
void AddReportField(platform::HWND field);

platform::HWND ReportWindowHandle();
// The keyboard queue the window fills with key codes and typed characters.
ProCon* KeyboardQueue();

// The seconds before the process ends by itself; -1: none.
void SetCountdown(int32_t seconds);
// The title prefix, set by OutName; the start and the running time become now.
void SetReportName(std::string_view name);
std::string ReportName();

// On the window's thread: listens on the port for viewers, and stops listening once one came.
void ListenForViewer(int32_t port);
void StopListeningForViewers();
