// Metafile values: an emfdc value names a metafile being recorded, a drawing device the
// output can select; an emf value holds a finished metafile's bytes (the layout of a byte
// value, so ETR carries it), checked whole before anything reads it. Printing an emf value
// adds a metafile item to the window.
#pragma once
#include <cstdint>

#include "zov/core/tree.h"
#include "zov/core/value.h"

struct DrawingDevice;

struct EmfDcValue : Value {
  int32_t recording;  // 0 once closed
};

// The drawing device of an emfdc value still recording, or null.
DrawingDevice* MetafileDevice(RV emfdc);
bool IsMetafileDevice(const DrawingDevice* device);

RV EmfCreateNode(Operand* operand, Operand*);
RV EmfCloseNode(Operand* operand, Operand*);
RV OpenemfNode(Operand* operand, Operand*);
RV EmfCopyNode(Operand* operand, Operand*);
RV EmfGetdimensionsNode(Operand* operand, Operand*);
RV Rotateemf90Node(Operand* operand, Operand*);

// Closing an emf value lets its bytes go: it is no metafile afterwards.
void CloseMetafileValue(RV emf);

// Start-up registers the printer of emf values.
void RegisterMetafileValuePrinter();
