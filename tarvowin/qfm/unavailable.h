// The client's routines that are not built yet. Each exists under its name and ends the
// client with the fatal box "NAME is not available"; a routine leaves this list when it is
// built.
#pragma once
#include <cstdint>

#include "common/bufstream.h"
#include "platform/window/messages.h"

namespace platform {
class DeviceContext;
}
struct ConsCell;
struct ImageRecord;
struct QfmIdentifier;
struct RecordNode;

// Real and text values of expressions, and the storage of a variable's element.
double RealVal(const ConsCell* expression);
int32_t StrVal(char* buffer, int32_t length, const ConsCell* expression);
void* ParaIdLookup(QfmIdentifier* identifier, int32_t index);

// Pictures fetched through child scripts.
ImageRecord* CacheImages(int32_t slot, const char* file, RecordNode* node);
ImageRecord* ServeImages(int32_t slot, const char* file, RecordNode* node);

// The frame window.
platform::HWND CreateFrameWindow(const char* title);
platform::LRESULT FrameWndProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam);

// Status panes, report start and action helpers.
void ShowServerStatus();
void RunReportManager(const char* reportName);
void PostActionCommand(int32_t command);
uint32_t FaxStopPrompt(void* view);
char* SplitCamelCase(char* output, const char* name);
const char* SetFileTitle(const char* path);

// Small shell services.
platform::DeviceContext* CreateFaxMetafile(platform::DeviceContext* reference, const char* fileName);
void ContinueEmailRun();
platform::LRESULT PopupWndProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                               platform::LPARAM lParam);

// System helpers.
void BufPutString(BufStream* stream, const char* text);
const char* FolderWalkFirst(const char* pattern);
const char* FolderWalkNext();
const char* RunZovComms(platform::HWND window, const char* script, const char* text, int32_t x, int32_t y,
                        const char* feed);
void* GetSharedMemory(const char* name, int32_t size);
