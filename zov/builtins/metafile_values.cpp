// The metafile builtins: recording into a file or memory, opening, copying, measuring and
// turning metafiles, and printing them into the window.
#include "zov/builtins/metafile_values.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/gdi/metafile.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/image_values.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/output.h"
#include "zov/core/printer.h"
#include "zov/window/display_list.h"
#include "zov/window/drawing_device.h"
#include "zov/window/twids.h"

namespace {

// A metafile being recorded; a file's bytes are written when it closes.
struct Recording {
  // Declared ahead of the device on purpose: members are built in this order, and the device takes
  // the address of this recording's drawing context.
  platform::MetafileRecording metafile;
  DrawingDevice device{&metafile.dc(), 600, 600};
  std::string file;  // empty: in memory
};

// Each recording sits on the heap behind its id, so the device pointer that MetafileDevice hands
// out stays good until EmfCloseNode erases the entry. Nothing may keep such a pointer past that.
std::map<int32_t, std::unique_ptr<Recording>> recordings;
// Raised before use, so the first id is 1. The 0 that a closed emfdc value carries therefore
// matches no entry.
int32_t lastRecording = 0;

// Casts without looking at the type, so the caller must already know that it holds an emfdc value.
// A closed value gives null.
Recording* RecordingOf(RV emfdc) {
  auto found = recordings.find(static_cast<EmfDcValue*>(emfdc)->recording);
  return found == recordings.end() ? nullptr : found->second.get();
}

// The header of an emf value's bytes when they are a whole metafile; the last error is
// ERROR_INVALID_DATA otherwise.
std::optional<platform::MetafileHeader> HeaderOf(RV emf) { return platform::ReadMetafileHeader(ImageBytes(emf)); }

// An existing file is emptied as soon as it opens, even when the write then fails. EmfCreateNode
// passes no bytes and so uses this just to create the file.
bool WriteWholeFile(const std::string& name, std::span<const uint8_t> bytes) {
  platform::FileHandle file = platform::OpenFile(name, platform::kGenericWrite, 0, platform::kCreateAlways);
  if (file == platform::kInvalidFile) return false;
  uint32_t written = 0;
  // A write that succeeds but stores fewer bytes than asked counts as a failure.
  bool ok = platform::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) &&
            written == bytes.size();
  // Taken before CloseFile, which may set an error of its own, so that callers report why the
  // write failed.
  uint32_t error = platform::GetLastError();
  platform::CloseFile(file);
  if (!ok) platform::SetLastError(error);
  return ok;
}

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  platform::FileHandle file = platform::OpenFile(name, platform::kGenericRead, platform::kShareRead,
                                                 platform::kOpenExisting);
  if (file == platform::kInvalidFile) return false;
  int64_t size = platform::FileSize(file);
  // The read below takes a 32-bit count, so a size past INT32_MAX is refused before memory is set
  // aside for it.
  bool ok = size >= 0 && size <= INT32_MAX;
  if (!ok) platform::SetLastError(platform::kErrorInvalidData);
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    uint32_t done = 0;
    // If the file shrinks after its size was taken, the count comes up short and the read fails.
    ok = platform::ReadFile(file, bytes.data(), static_cast<uint32_t>(size), &done) && done == size;
  }
  platform::CloseFile(file);
  return ok;
}

RV MakeEmf(std::span<const uint8_t> bytes) { return MakeImageValue(EMF_RV, bytes); }

// A closing window is skipped before the bytes are checked, so a bad emf raises no error there.
// ExecError does not return, which is why the header can be used without a second test.
void PrintMetafile(RV emf) {
  OWindow* w = DrawingWindow();
  if (w->flags & kWfClosing) return;
  std::optional<platform::MetafileHeader> header = HeaderOf(emf);
  if (!header) ExecError("Printing emf failed because %s", LastErrorName());
  AddMetafileItem(w, ImageBytes(emf), *header);
}

}  // namespace

DrawingDevice* MetafileDevice(RV emfdc) {
  Recording* recording = RecordingOf(emfdc);
  return recording ? &recording->device : nullptr;
}

// Compares addresses and never reads through the pointer. The search walks all open recordings.
bool IsMetafileDevice(const DrawingDevice* device) {
  for (const auto& [id, recording] : recordings)
    if (&recording->device == device) return true;
  return false;
}

// A string argument names the file to record to; an empty string or another type records in
// memory. The id in the returned value is the script's link to the recording.
RV EmfCreateNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  std::string file = v->type == STRING_RV ? StringOf(v) : std::string();
  // Creating the file now makes a bad path fail here, before anything is drawn, and not at
  // emf_close.
  if (!file.empty() && !WriteWholeFile(file, {}))
    ExecError("%s line %d, emf_create return NULL because %s when passed %s", operand->file, operand->line, LastErrorName(), file.c_str());
  auto recording = std::make_unique<Recording>();
  recording->file = file;
  recordings[++lastRecording] = std::move(recording);
  auto* emfdc = static_cast<EmfDcValue*>(Alloc(sizeof(EmfDcValue)));
  emfdc->type = EMFDC_RV;
  emfdc->recording = lastRecording;
  return emfdc;
}

// Ends the recording and returns its bytes as an emf value, writing them to the file first if one
// was named. The steps must keep their order, since the erase destroys the device, the metafile
// and the file name together.
RV EmfCloseNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != EMFDC_RV) ExecError("%s line %d, emf_close requires EMFDC_RV", operand->file, operand->line);
  Recording* recording = RecordingOf(v);
  if (!recording) {
    platform::SetLastError(platform::kErrorInvalidHandle);
    ExecError("%s line %d, emf_close failed because %s", operand->file, operand->line, LastErrorName());
  }
  // Output still goes to a selected device, so closing it would leave the selection pointing at
  // freed memory.
  if (SelectedDrawingDevice() == &recording->device) ExecError("%s line %d, trying to close a selected emf dc", operand->file, operand->line);
  // Has to precede the erase, while the device still exists.
  ForgetDrawingDevice(&recording->device);
  std::vector<uint8_t> bytes = recording->metafile.Close();
  // Copied out because the erase frees the recording that holds it.
  std::string file = recording->file;
  recordings.erase(static_cast<EmfDcValue*>(v)->recording);
  // A second emf_close on this value now finds no recording and fails with an invalid handle.
  static_cast<EmfDcValue*>(v)->recording = 0;
  if (!file.empty() && !WriteWholeFile(file, bytes)) ExecError("%s line %d, emf_close failed because %s", operand->file, operand->line, LastErrorName());
  return MakeEmf(bytes);
}

RV OpenemfNode(Operand* operand, Operand*) {
  std::string file = StringArgument(operand, "openemf requires string");
  std::vector<uint8_t> bytes;
  // The bytes become an emf value only after the header check, so a readable file that is no
  // metafile fails too.
  if (!ReadWholeFile(file, bytes) || !platform::ReadMetafileHeader(bytes))
    ExecError("%s line %d, openemf failed because %s", operand->file, operand->line, LastErrorName());
  return MakeEmf(bytes);
}

RV EmfCopyNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV || AsTuple(v)->order != 2) ExecError("%s line %d, emf_copy requires 2-tuple", operand->file, operand->line);
  std::vector<RV> elements = TupleElements(v);
  if (elements[0]->type != EMF_RV || elements[1]->type != STRING_RV)
    ExecError("%s line %d, emf_copy requires (emf, s)", operand->file, operand->line);
  // The emf's bytes are still needed when MakeEmf allocates the result, so the protection lasts
  // until then.
  Protect(elements[0]);
  // The header is checked first, so a bad emf fails before the target file is emptied.
  if (!HeaderOf(elements[0]) || !WriteWholeFile(StringOf(elements[1]), ImageBytes(elements[0])))
    ExecError("%s line %d, emf_copy failed because %s", operand->file, operand->line, LastErrorName());
  return Unprotect1(MakeEmf(ImageBytes(elements[0])));
}

// Answers (width, height), in the current window's twids by default or in device units when the
// second element is a nonzero ref.
RV EmfGetdimensionsNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  RV emf = v;
  bool device_units = false;
  if (v->type == TUPLE_RV && AsTuple(v)->order == 2) {
    std::vector<RV> elements = TupleElements(v);
    // When the second element is no ref, the tuple itself is kept as emf, and the type test below
    // then refuses it.
    emf = elements[1]->type == REF_RV ? elements[0] : v;
    device_units = elements[1]->type == REF_RV && IntegerOf(elements[1]) != 0;
  }
  if (emf->type != EMF_RV) ExecError("%s line %d, emf_getdimensions requires emf or (emf, ref)", operand->file, operand->line);
  std::optional<platform::MetafileHeader> header = HeaderOf(emf);
  if (!header) ExecError("%s line %d, emf_getdimensions failed because %s", operand->file, operand->line, LastErrorName());
  int32_t width = header->bounds.right - header->bounds.left, height = header->bounds.bottom - header->bounds.top;
  if (!device_units) {
    OWindow* w = DrawingWindow();
    width = PixelsToTwidsX(w, width);
    height = PixelsToTwidsY(w, height);
  }
  RV result = Protect(MakeTuple());
  AppendValue(result, MakeInteger(width));
  AppendValue(result, MakeInteger(height));
  return Unprotect1(result);
}

RV Rotateemf90Node(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != EMF_RV) ExecError("%s line %d, rotateemf requires emf", operand->file, operand->line);
  std::vector<uint8_t> turned = platform::RotateMetafileQuarterTurn(ImageBytes(v));
  // An empty result is how the rotation reports failure.
  if (turned.empty()) ExecError("%s line %d, rotateemf failed because %s", operand->file, operand->line, LastErrorName());
  return MakeEmf(turned);
}

// Cuts only the length, which an emf value shares with byte values in layout; the memory is not
// released here.
void CloseMetafileValue(RV emf) { AsByte(emf)->length = 0; }

void RegisterMetafileValuePrinter() { SetValuePrinter(EMF_RV, PrintMetafile); }
