// Image value builtins: the b2 family (bytes tagged as a picture format), image2byte,
// getdimensions, the format conversions, resizeimage and maketransparent.
#pragma once
#include "zov/core/tree.h"
#include "zov/core/value.h"

RV B2GifNode(Operand* operand, Operand*);
RV B2TgaNode(Operand* operand, Operand*);
RV B2TifNode(Operand* operand, Operand*);
RV B2PicNode(Operand* operand, Operand*);
RV B2JpgNode(Operand* operand, Operand*);
RV B2PngNode(Operand* operand, Operand*);
RV B2WmfNode(Operand* operand, Operand*);
RV B2PcxNode(Operand* operand, Operand*);
RV B2PgmNode(Operand* operand, Operand*);
RV B2BmpNode(Operand* operand, Operand*);
// Only bytes that are a whole metafile make an emf value.
RV B2EmfNode(Operand* operand, Operand*);
RV Image2ByteNode(Operand* operand, Operand*);
RV GetDimensionsNode(Operand* operand, Operand*);
RV Bmp2JpgNode(Operand* operand, Operand*);
RV Jpg2BmpNode(Operand* operand, Operand*);
RV Png2BmpNode(Operand* operand, Operand*);
RV Image2BmpNode(Operand* operand, Operand*);
RV Bmp2PngNode(Operand* operand, Operand*);
RV ResizeImageNode(Operand* operand, Operand*);
RV MakeTransparentNode(Operand* operand, Operand*);
