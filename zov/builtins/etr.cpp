// ETR images of tuples: header of element lengths and type codes, payloads back to back,
// a byte-sum checksum for images of at most 8192 bytes.
#include "zov/builtins/etr.h"

#include <cstring>

#include "common/memory.h"
#include "platform/base/bytes.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"

using namespace platform::bytes;

namespace {

// The fixed header holds three 32-bit words: the image size at 0, the element count at 4 and the
// checksum at 8. Then come four bytes of length per element, one type byte per element, and the
// payloads. The tuple (7, "ab") has its lengths at 12 and 16, types at 20 and 21, the integer at
// 22 and the text at 26, 28 bytes in all.
constexpr uint32_t kHeaderFixed = 12;
constexpr uint32_t kLargestChecked = 8192;
constexpr uint32_t kLargestImage = 100000000;

const char kShortImage[] = "TupleFromETR size < 12";
const char kOversizedImage[] = "TupleFromETR size < 100000000";
const char kChecksumFailure[] = "TupleFromETR checksum failure";

// The sum of every byte of the image but the checksum field.
uint32_t Checksum(const uint8_t* image, uint32_t size) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < size; i++)
    if (i < 8 || i > 11) sum += image[i];
  return sum;
}

// Relies on the type codes from FILEMAP_RV to BMP_RV being contiguous and all byte-like; a new
// code placed between them would be accepted here.
bool IsByteLike(int32_t type) { return (type >= FILEMAP_RV && type <= BMP_RV) || type == EMF_RV; }

// The fixed payload width of a scalar type, or -1 for the types whose width varies.
int32_t FixedWidth(int32_t type) {
  switch (type) {
    case NUM_RV:
    case I64_RV: return 8;
    case REF_RV:
    case DATE_RV:
    case TIME_RV: return 4;
    case LAMBDA_RV:
    case UNDEF_RV: return 0;
    // Unknown types give -1 as well, so a caller must tell them apart with KnownType.
    default: return -1;
  }
}

// Where an element's payload lives in memory, and how long it is.
struct Payload {
  const uint8_t* bytes;
  uint32_t length;
  // Holds a scalar's encoded bytes while `bytes` points at them. A copied Payload would still
  // point into the original, so it is passed by reference.
  uint8_t scalar[8];
};

// The payload of one element; a nested tuple's image is made here and freed by the caller.
bool ElementPayload(RV v, Operand* operand, Payload& payload, uint8_t*& nested) {
  payload.bytes = payload.scalar;
  switch (v->type) {
    case NUM_RV: {
      uint64_t bits;
      double number = NumericOf(v);
      memcpy(&bits, &number, sizeof bits);
      PutU64(payload.scalar, bits);
      payload.length = 8;
      return true;
    }
    case I64_RV:
      PutU64(payload.scalar, static_cast<uint64_t>(Integer64Of(v)));
      payload.length = 8;
      return true;
    case REF_RV:
    case DATE_RV:
    case TIME_RV:
      PutU32(payload.scalar, static_cast<uint32_t>(IntegerOf(v)));
      payload.length = 4;
      return true;
    case LAMBDA_RV:
    case UNDEF_RV: payload.length = 0; return true;
    case STRING_RV:
      payload.bytes = reinterpret_cast<const uint8_t*>(StringText(v));
      payload.length = static_cast<uint32_t>(StringLength(v));
      return true;
    case TUPLE_RV:
      // The recursion makes a complete image with its own header, size and checksum, which becomes
      // the payload.
      nested = MakeETR(v, operand);
      payload.bytes = nested;
      payload.length = ETRSize(nested);
      return true;
    case FILEMAP_RV: {
      auto* map = static_cast<FileMapValue*>(v);
      payload.bytes = static_cast<const uint8_t*>(map->view);
      // A map without a view counts as empty, and MakeETR then copies nothing from the null
      // pointer.
      payload.length = map->view ? map->size : 0;
      return true;
    }
    default:
      // False makes MakeETR raise the unsupported type error, since only it knows the image that
      // must be freed first.
      if (!IsByteLike(v->type)) return false;
      payload.bytes = AsByte(v)->data;
      payload.length = static_cast<uint32_t>(AsByte(v)->length);
      return true;
  }
}

// The value of one element's payload; the caller has checked that the payload is whole.
RV ElementValue(int32_t type, const uint8_t* payload, uint32_t length) {
  switch (type) {
    case NUM_RV: {
      uint64_t bits = GetU64(payload);
      double number;
      memcpy(&number, &bits, sizeof number);
      return MakeNumeric(number);
    }
    case REF_RV: return MakeInteger(static_cast<int32_t>(GetU32(payload)));
    case DATE_RV: return MakeDate(static_cast<int32_t>(GetU32(payload)));
    case TIME_RV: return MakeTime(static_cast<int32_t>(GetU32(payload)));
    case I64_RV: return MakeInteger64(static_cast<int64_t>(GetU64(payload)));
    case STRING_RV: return MakeStringN(reinterpret_cast<const char*>(payload), static_cast<int32_t>(length));
    case TUPLE_RV: return BuildFromETR(payload, length);
    // No lambda body is stored, so a lambda comes back as this text, a string value.
    case LAMBDA_RV: return MakeString("<lambda>");
    case UNDEF_RV: return MakeUndef();
    default: {
      RV bytes = MakeByte(payload, static_cast<int32_t>(length));
      // The other byte-like types get their own code back, but a file map returns as plain bytes,
      // because the image carries its content and not the mapping.
      bytes->type = type == FILEMAP_RV ? BYTE_RV : type;
      return bytes;
    }
  }
}

// Every element's type is known and its payload lies within the image.
bool ElementsFit(const uint8_t* image, uint32_t size, uint32_t count) {
  // Summed in 64 bits because the count comes unchecked from the image: 858993460 elements times 5
  // would wrap to 4 in 32 bits and pass the test.
  uint64_t end = kHeaderFixed + 5ull * count;
  if (end > size) return false;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t length = GetU32(image + kHeaderFixed + 4 * i);
    int32_t width = FixedWidth(image[kHeaderFixed + 4 * count + i]);
    // ElementValue reads a scalar's full width whatever its stated length, so a number stated as 4
    // bytes long would be read past its payload.
    if (width >= 0 && length != static_cast<uint32_t>(width)) return false;
    end += length;
    // Tested after each element, so `end` stays close to the size and no later payload can begin
    // outside the image.
    if (end > size) return false;
  }
  return true;
}

bool KnownType(int32_t type) {
  return FixedWidth(type) >= 0 || type == STRING_RV || type == TUPLE_RV || IsByteLike(type);
}

// The failure text of an image whose stated size does not fit the bytes at hand, or null.
const char* SizeFailure(const uint8_t* image, int64_t available) {
  // The size word must be present before it can be read. Passing all the tests means the whole
  // stated image, at least its 12 fixed bytes, is at hand, so callers may read the count and the
  // checksum.
  if (available < 4) return kShortImage;
  uint32_t size = ETRSize(image);
  if (size < kHeaderFixed) return kShortImage;
  if (size > kLargestImage) return kOversizedImage;
  if (size > available) return kShortImage;
  return nullptr;
}

}  // namespace

uint32_t ETRSize(const uint8_t* image) { return GetU32(image); }

// The image grows by one payload at a time, and its size and checksum are written last, once every
// byte is in place. The caller owns the result and must free it with Deallocate.
uint8_t* MakeETR(RV value, Operand* operand) {
  if (value->type != TUPLE_RV) ExecError("%s line %d, ETR Argument non-tuple", operand->file, operand->line);
  auto count = static_cast<uint32_t>(AsTuple(value)->order);
  uint32_t size = kHeaderFixed + 5 * count;
  auto* image = static_cast<uint8_t*>(Allocate(static_cast<int32_t>(size)));
  PutU32(image + 4, count);
  for (ElementRef at : ElementsOf(value)) {
    RV element = at.Value();
    auto index = static_cast<uint32_t>(at.Index());
    Payload payload;
    uint8_t* nested = nullptr;
    if (!ElementPayload(element, operand, payload, nested)) {
      // ExecError does not return, so the image has to be freed before it.
      Deallocate(image);
      ExecError("%s line %d, MakeETR unsupported type %d %s", operand->file, operand->line, element->type,
                TypeName(element->type));
    }
    image[kHeaderFixed + 4 * count + index] = static_cast<uint8_t>(element->type);
    PutU32(image + kHeaderFixed + 4 * index, payload.length);
    if (payload.length > 0) {
      // Reallocate may move the image, so the header fields are reached by offset from `image` and
      // no pointer into it is kept across the loop.
      image = static_cast<uint8_t*>(Reallocate(image, static_cast<int32_t>(size + payload.length)));
      memcpy(image + size, payload.bytes, payload.length);
      size += payload.length;
    }
    if (nested) Deallocate(nested);
  }
  PutU32(image, size);
  // Larger images carry 0 here, and TupleFromETR leaves the field of such an image uncompared.
  PutU32(image + 8, size <= kLargestChecked ? Checksum(image, size) : 0);
  return image;
}

RV TupleFromETR(const uint8_t* image, int64_t available) {
  // A null image, such as that of a file map without a view, gives the empty tuple and not a
  // failure text.
  if (!image) return MakeTuple();
  // Damage is reported as a string value in place of the tuple, so a script has to look at the
  // result's type; only an unsupported element type raises an error.
  if (const char* failure = SizeFailure(image, available)) return MakeString(failure);
  uint32_t size = ETRSize(image);
  if (size <= kLargestChecked && Checksum(image, size) != GetU32(image + 8)) return MakeString(kChecksumFailure);
  return BuildFromETR(image, available);
}

// Also builds nested tuples, through ElementValue, with the payload's length as the bytes
// available. It compares no checksum; TupleFromETR does that for the outermost image. A nested
// image of the wrong size becomes a failure text as that element's value.
RV BuildFromETR(const uint8_t* image, int64_t available) {
  if (const char* failure = SizeFailure(image, available)) return MakeString(failure);
  uint32_t size = ETRSize(image);
  uint32_t count = GetU32(image + 4);
  if (!ElementsFit(image, size, count)) return MakeString(kShortImage);
  const uint8_t* types = image + kHeaderFixed + 4 * count;
  // Must follow ElementsFit, which shows that the type bytes lie inside the image. All types are
  // checked before the first value is built.
  for (uint32_t i = 0; i < count; i++)
    if (!KnownType(types[i])) ExecError("TupleFromETR unsupported type %d %s", types[i], TypeName(types[i]));
  // The tuple stays protected while each element's value is allocated and appended.
  RV tuple = Protect(MakeTuple());
  const uint8_t* payload = types + count;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t length = GetU32(image + kHeaderFixed + 4 * i);
    AppendValue(tuple, ElementValue(types[i], payload, length));
    payload += length;
  }
  return Unprotect1(tuple);
}

RV T2EtrNode(Operand* operand, Operand*) {
  uint8_t* image = MakeETR(EvalOperand(operand), operand);
  // The length comes from the image's own size word, which MakeETR has just written.
  RV bytes = MakeByte(image, static_cast<int32_t>(ETRSize(image)));
  Deallocate(image);
  return bytes;
}

// The argument stays protected while the tuple is built from its bytes.
RV Etr2TNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type == FILEMAP_RV) {
    auto* map = static_cast<FileMapValue*>(v);
    Protect(v);
    return Unprotect1(TupleFromETR(static_cast<const uint8_t*>(map->view), map->size));
  }
  if (v->type == BYTE_RV || v->type == SHAREDMEMORY_RV) {
    Protect(v);
    return Unprotect1(TupleFromETR(AsByte(v)->data, AsByte(v)->length));
  }
  // Reached for every other type, plain strings included, even if their bytes form an image.
  ExecError("%s line %d, etr2t requires a byte|file|sharedmemory", operand->file, operand->line);
}
