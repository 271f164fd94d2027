// Output selection: a socket, a tuple, a file, a bitmap, a metafile being recorded or the
// window becomes the target of what the script prints; pshsel and popsel keep earlier
// targets on a stack. While a bitmap is selected, every item printed is drawn into it;
// selecting the window or a socket again answers the picture drawn, as a new BMP value.
// A metafile records every item printed, drawn at 600 dots per inch.
#include "zov/builtins/output_selection.h"

#include "platform/gdi/bitmap.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/image_values.h"
#include "zov/builtins/metafile_values.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/output.h"
#include "zov/window/drawing_device.h"

namespace {

[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// A socket, or 0 for the window: a bitmap selected in the window is read back first, and
// is the answer; otherwise the answer is the unit value.
RV SelectSocket(int32_t socket) {
  OWindow* w = DrawingWindow();
  RV drawn = UnitValue;
  if (BitmapDeviceSelected(w)) drawn = MakeImageValue(BMP_RV, ReleaseBitmapDevice(w).EncodeBmp());
  w->flags2 &= ~kWf2PrintAt600;
  w->flags3 &= ~kWf3BitmapSelected;
  SelectOutputSocket(socket);
  return drawn;
}

void SelectBitmap(Operand* operand, RV v) {
  platform::Bitmap pixels = platform::Bitmap::DecodeBmp(ImageBytes(v));
  if (pixels.IsEmpty()) Fail(operand, "select of a damaged bitmap");
  SelectBitmapDevice(DrawingWindow(), pixels);
}

// Items drawn into a metafile are drawn at 600 dots per inch.
void SelectMetafile(Operand* operand, RV emfdc) {
  DrawingDevice* device = MetafileDevice(emfdc);
  if (!device) Fail(operand, "select of a closed emf dc");
  DrawingWindow()->flags2 |= kWf2PrintAt600;
  SelectOutputDevice(device);
}

// The target a value names; false when it names none of the kinds that can be selected.
bool SelectValue(Operand* operand, RV v) {
  switch (v->type) {
    case EMFDC_RV: SelectMetafile(operand, v); return true;
    case REF_RV: SelectOutputSocket(IntegerOf(v)); return true;
    case TUPLE_RV: SelectOutputTuple(v); return true;
    case FILE_RV: SelectOutputFile(static_cast<FileValue*>(v)->stream); return true;
    default: return false;
  }
}

}  // namespace

RV SelectNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == REF_RV) return SelectSocket(IntegerOf(v));
  if (v->type == BMP_RV) {
    SelectBitmap(operand, v);
    return UnitValue;
  }
  if (v->type == FILE_RV && !static_cast<FileValue*>(v)->stream) Fail(operand, "select of a closed file");
  if (!SelectValue(operand, v)) Fail(operand, "select requires file or child or ref");
  return UnitValue;
}

RV PshselNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  bool selectable = v->type == REF_RV || v->type == TUPLE_RV || v->type == EMFDC_RV ||
                    (v->type == FILE_RV && static_cast<FileValue*>(v)->stream);
  if (!selectable) Fail(operand, "pshsel requires child window, file or ref 0");
  PushSelection();
  DrawingWindow()->flags2 &= ~kWf2PrintAt600;
  SelectValue(operand, v);
  return UnitValue;
}

RV PopselNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  if (!PopSelection()) Fail(operand, "popsel empty selection stack");
  OWindow* w = DrawingWindow();
  if (IsMetafileDevice(SelectedDrawingDevice())) w->flags2 |= kWf2PrintAt600;
  else w->flags2 &= ~kWf2PrintAt600;
  return UnitValue;
}

RV GetselectNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  if (int32_t socket = SelectedOutputSocket()) return MakeInteger(socket);
  if (BufStream* file = OutputFile()) return MakeFile(file);
  if (RV tuple = OutputTuple()) return tuple;
  return MakeInteger(0);
}
