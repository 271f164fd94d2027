// Builtins on file values and byte data: gettempname, flush, close, file, invalid, save,
// dword and word; and corruptbyte, which damages a record of the open database on purpose
// (for testing what reads it).
#include "zov/builtins/file_value_tools.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/bufstream.h"
#include "common/dbfiles/database.h"
#include "common/failure.h"
#include "common/tdpsockets.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/processes/thisprocess.h"
#include "zov/builtins/metafile_values.h"
#include "zov/builtins/shared_memory_builtins.h"
#include "zov/builtins/tls_builtins.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/openstreams.h"
#include "zov/core/output.h"
#include "zov/database/session.h"

namespace {

// MakeTempFile goes on to another name only after this error; any other failure ends its search.
constexpr uint32_t kErrorFileExists = 80;
// GetTempFileName tries the names of the 65535 non-zero 16-bit numbers.
constexpr uint32_t kTempNameCount = 0xFFFF;

// Puts the script's file and line before the message. It does not return, so the code after a
// failed check can rely on the types checked.
[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

RV Element(RV tuple, int32_t index) { return ItemValue(tuple, index); }
// Callers test this before they take elements 0 and 1; the type check comes first because AsTuple
// may only be used on a tuple.
bool IsPair(RV v) { return v->type == TUPLE_RV && AsTuple(v)->order == 2; }

// A borrowed view that owns nothing: data points into the value or its mapping, so it must not be
// kept past a close of that value.
struct Bytes {
  const uint8_t* data;
  int32_t length;
};

// The bytes that save writes and dword and word read; false for other values.
bool BytesOf(RV v, bool images, Bytes* bytes) {
  // The image test is a range, so it depends on the image types keeping consecutive numbers from
  // GIF_RV to BMP_RV. Only save passes images as true.
  if (v->type == BYTE_RV || v->type == SHAREDMEMORY_RV || (images && v->type >= GIF_RV && v->type <= BMP_RV)) {
    *bytes = {AsByte(v)->data, AsByte(v)->length};
    return true;
  }
  if (v->type == FILEMAP_RV) {
    // A map without a view, such as one of an empty or closed file, counts as zero bytes: save
    // then writes an empty file, and dword and word report exceeded bounds.
    auto* map = static_cast<FileMapValue*>(v);
    *bytes = {static_cast<const uint8_t*>(map->view), map->view ? static_cast<int32_t>(map->size) : 0};
    return true;
  }
  return false;
}

// A folder name joined to a file name with one separator of the kind the folder uses.
std::string InFolder(const char* folder, const std::string& name) {
  std::string path = folder;
  // A forward slash is chosen only when the folder has one and no backslash: "a/b" gets '/', while
  // "a\b/c" and plain "a" get '\'. An empty folder gets no separator, so the name stays relative.
  char separator = path.find('\\') == std::string::npos && path.find('/') != std::string::npos ? '/' : '\\';
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += separator;
  return path + name;
}

// A new empty file named prefix (three characters at most), four hex digits and ".TMP" in
// the folder; empty with the last error set when none can be made.
std::string MakeTempFile(const char* folder, const char* prefix) {
  std::string start(prefix, strnlen(prefix, 3));
  // Starting from the process id makes different processes tend to begin at different names. The
  // number used is always 1 to 65535: with first at 65534 the first name has FFFF and the next has
  // 1, and each number comes up once.
  uint32_t first = static_cast<uint32_t>(platform::ProcessId()) % kTempNameCount;
  for (uint32_t i = 0; i < kTempNameCount; i++) {
    char unique[8];
    snprintf(unique, sizeof unique, "%X", (first + i) % kTempNameCount + 1);
    std::string path = InFolder(folder, start + unique + ".TMP");
    // Create-new fails when the file exists, so testing the name and claiming it are one step and
    // two callers cannot get the same file.
    platform::FileHandle file =
        platform::OpenFile(path, platform::kGenericWrite, 0, platform::kCreateNew);
    if (file != platform::kInvalidFile) {
      platform::CloseFile(file);
      return path;
    }
    // Nothing may disturb the last error after this return, since GettempnameNode reads it to name
    // the failure.
    if (platform::GetLastError() != kErrorFileExists) return "";
  }
  return "";
}

// Gives a file map even when the open fails; the invalid handle left in it is what the invalid
// builtin tests.
RV MakeFileMap(const char* name) {
  auto* map = static_cast<FileMapValue*>(Alloc(static_cast<int32_t>(sizeof(FileMapValue))));
  map->type = FILEMAP_RV;
  map->file = platform::OpenFile(name, platform::kGenericRead, platform::kShareRead | platform::kShareWrite,
                                 platform::kOpenExisting);
  if (map->file == platform::kInvalidFile) return map;
  int64_t size = platform::FileSize(static_cast<platform::FileHandle>(map->file));
  // mmap refuses a length of zero, and a size above INT32_MAX would not fit the signed length in
  // Bytes. Such files stay open but get no view.
  if (size > 0 && size <= INT32_MAX) {
    void* view = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE,
                      static_cast<int>(map->file), 0);
    if (view != MAP_FAILED) {
      map->view = view;
      map->size = static_cast<uint32_t>(size);
    }
  }
  return map;
}

// Clearing the three fields at the end makes a second close harmless: a null view and a zero
// handle are both skipped. A failed unmap raises its error before anything is cleared.
void CloseFileMap(Operand* operand, FileMapValue* map) {
  if (map->view && munmap(const_cast<void*>(map->view), map->size) != 0) {
    // munmap reports through errno, so its code is handed to the platform's last error for
    // LastErrorName to find.
    platform::SetLastFileError(errno);
    ExecError("%s line %d, close UnmapViewOfFile failed %s", operand->file, operand->line, LastErrorName());
  }
  if (map->file != platform::kInvalidFile && map->file != 0)
    platform::CloseFile(static_cast<platform::FileHandle>(map->file));
  map->view = nullptr;
  map->size = 0;
  map->file = 0;
}

// dword and word: the little-endian word of width bytes at the offset of the data.
RV ReadWord(Operand* operand, const char* name, int32_t width) {
  RV v = EvalOperand(operand);
  if (!IsPair(v)) ExecError("%s line %d, %s requires 2-tuple", operand->file, operand->line, name);
  Bytes bytes;
  RV offsetValue = Element(v, 1);
  if (!BytesOf(Element(v, 0), false, &bytes) || offsetValue->type != REF_RV)
    ExecError("%s line %d, %s requires filemap & ref", operand->file, operand->line, name);
  int32_t offset = IntegerOf(offsetValue);
  // Subtracting the width from the length avoids the overflow that offset + width could have. With
  // 10 bytes, dword takes offsets 0 to 6; with 3 bytes the limit is -1, so every offset is
  // refused.
  if (offset < 0 || offset > bytes.length - width)
    ExecError("%s line %d, %s bounds exceeded", operand->file, operand->line, name);
  uint32_t word = 0;
  // Building the word bytewise works at any alignment: 78 56 34 12 gives 0x12345678. Four FF bytes
  // come back from dword as -1, while two come back from word as 65535.
  for (int32_t i = 0; i < width; i++) word |= uint32_t{bytes.data[offset + i]} << (8 * i);
  return MakeInteger(static_cast<int32_t>(word));
}

}  // namespace

RV GettempnameNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsPair(v) || Element(v, 0)->type != STRING_RV || Element(v, 1)->type != STRING_RV)
    Fail(operand, "gettempname requires tuple of order 2 (string, string)");
  std::string name = MakeTempFile(StringText(Element(v, 0)), StringText(Element(v, 1)));
  return MakeString(name.empty() ? LastErrorName() : name.c_str());
}

RV FlushNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != FILE_RV) Fail(operand, "flush requires file");
  // A closed file has a null stream, and flushing it does nothing.
  if (BufStream* stream = static_cast<FileValue*>(v)->stream) BufFlush(stream);
  return UnitValue;
}

RV CloseNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  switch (v->type) {
    case REF_RV: TdpReleaseSocket(IntegerOf(v)); break;
    case FILE_RV: {
      auto* file = static_cast<FileValue*>(v);
      if (!file->stream) break;
      // Closing the selected output would leave later printing with a stream that is gone, so the
      // script must select another first.
      if (file->stream == OutputFile()) Fail(operand, "Attempt to close selected output");
      CloseOpenStream(file->stream);
      // The null marks the value as closed for flush, eof and a repeated close.
      file->stream = nullptr;
      break;
    }
    case FILEMAP_RV: CloseFileMap(operand, static_cast<FileMapValue*>(v)); break;
    case SHAREDMEMORY_RV: CloseSharedMemory(v); break;
    case SSL_RV: CloseTls(v); break;
    case EMF_RV: CloseMetafileValue(v); break;
    default: Fail(operand, "close requires file object");
  }
  return UnitValue;
}

RV FileNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != STRING_RV) Fail(operand, "file requires string");
  return MakeFileMap(StringText(v));
}

RV InvalidNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != FILEMAP_RV) Fail(operand, "invalid requires filemap");
  // Only a failed open gives 1; a map that was opened and then closed holds handle 0 and gives 0.
  return MakeInteger(static_cast<FileMapValue*>(v)->file == platform::kInvalidFile ? 1 : 0);
}

RV SaveNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (!IsPair(v)) Fail(operand, "save requires 2-tuple");
  RV name = Element(v, 0), data = Element(v, 1);
  if (name->type != STRING_RV) Fail(operand, "save requires a string a 1st argument");
  Bytes bytes;
  // Strings are handled here because BytesOf does not accept them.
  if (data->type == STRING_RV) {
    bytes = {reinterpret_cast<const uint8_t*>(StringText(data)), StringLength(data)};
  } else if (!BytesOf(data, true, &bytes)) {
    Fail(operand, "save requires (string, byte|image|string|file)");
  }
  // Create-always empties an existing file, so this comes after all the argument checks; a bad
  // argument then leaves the old file alone.
  platform::FileHandle file =
      platform::OpenFile(StringText(name), platform::kGenericWrite, 0, platform::kCreateAlways);
  if (file == platform::kInvalidFile) return MakeString(LastErrorName());
  uint32_t written = 0;
  bool ok = platform::WriteFile(file, bytes.data, static_cast<uint32_t>(bytes.length), &written) &&
            written == static_cast<uint32_t>(bytes.length);
  // The error name is taken before CloseFile, which could replace the last error.
  const char* result = ok ? "" : LastErrorName();
  platform::CloseFile(file);
  return MakeString(result);
}

RV DwordNode(Operand* operand, Operand*) { return ReadWord(operand, "dword", 4); }
RV WordNode(Operand* operand, Operand*) { return ReadWord(operand, "word", 2); }

RV CorruptbyteNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, "corruptbyte requires ref");
  DamageByte(TarvoDatabase(), AddressOf(v));
  return UnitValue;
}
