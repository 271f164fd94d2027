// The one list of the client's routines that are not built yet: each ends the client with
// "NAME is not available".
#include "tarvowin/qfm/unavailable.h"

#include "common/failure.h"

namespace {

// FatalError must not come back: returning from a [[noreturn]] function is undefined, and the
// routines below rely on it to have no return statement even where they yield a value.
[[noreturn]] void NotAvailable(const char* name) { FatalError("%s is not available", name); }

}  // namespace

// The parameters stay unnamed because none is used, but their types must match the header. A
// different list would define another overload and leave the declared one without a body.
double RealVal(const ConsCell*) { NotAvailable("RealVal"); }
int32_t StrVal(char*, int32_t, const ConsCell*) { NotAvailable("StrVal"); }
void* ParaIdLookup(QfmIdentifier*, int32_t) { NotAvailable("ParaIdLookup"); }

// The name in the box is a plain string that nothing ties to the function, so a rename has to
// change both.
ImageRecord* CacheImages(int32_t, const char*, RecordNode*) { NotAvailable("CacheImages"); }
ImageRecord* ServeImages(int32_t, const char*, RecordNode*) { NotAvailable("ServeImages"); }

platform::HWND CreateFrameWindow(const char*) { NotAvailable("CreateFrameWindow"); }
// A window given this procedure ends the client with the first message delivered to it, which can
// already happen while the window is being created.
platform::LRESULT FrameWndProc(platform::HWND, uint32_t, platform::WPARAM, platform::LPARAM) {
  NotAvailable("FrameWndProc");
}

void ShowServerStatus() { NotAvailable("ShowServerStatus"); }
void RunReportManager(const char*) { NotAvailable("RunReportManager"); }
void PostActionCommand(int32_t) { NotAvailable("PostActionCommand"); }
uint32_t FaxStopPrompt(void*) { NotAvailable("FaxStopPrompt"); }
char* SplitCamelCase(char*, const char*) { NotAvailable("SplitCamelCase"); }
const char* SetFileTitle(const char*) { NotAvailable("SetFileTitle"); }

platform::DeviceContext* CreateFaxMetafile(platform::DeviceContext*, const char*) {
  NotAvailable("CreateFaxMetafile");
}
void ContinueEmailRun() { NotAvailable("ContinueEmailRun"); }
platform::LRESULT PopupWndProc(platform::HWND, uint32_t, platform::WPARAM, platform::LPARAM) {
  NotAvailable("PopupWndProc");
}

void BufPutString(BufStream*, const char*) { NotAvailable("BufPutString"); }
const char* FolderWalkFirst(const char*) { NotAvailable("FolderWalkFirst"); }
const char* FolderWalkNext() { NotAvailable("FolderWalkNext"); }
const char* RunZovComms(platform::HWND, const char*, const char*, int32_t, int32_t, const char*) {
  NotAvailable("RunZovComms");
}
void* GetSharedMemory(const char*, int32_t) { NotAvailable("GetSharedMemory"); }
