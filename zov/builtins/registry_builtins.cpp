// The raw registry builtins: key handles are integers (the predefined roots by their
// numbers), failures come back as 0, an error name or the empty tuple.
#include "zov/builtins/registry_builtins.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/base/bytes.h"
#include "platform/registry/registry.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/core/eval.h"

namespace {

// What RegEnumKeyEx and RegEnumValue were given room for.
constexpr size_t kEnumNameRoom = 128;
// Data of exactly this size still passes, while a name has to stay below its own room, so 127
// characters is the longest accepted and a place is left for the NUL.
constexpr size_t kEnumDataRoom = 10240;

// The predefined roots have their top bit set, so a script holds them as negative integers:
// 0x80000002 is -2147483646. This cast undoes the one to int32_t with which regcreatekey and
// regopenkey hand out their handles.
platform::HKEY KeyOf(RV integer) { return static_cast<platform::HKEY>(IntegerOf(integer)); }

// The delete and set builtins answer through this, so for them success is the empty string,
// whereas the builtins that make handles signal failure with 0.
RV ErrorResult(int32_t code) { return MakeString(code == 0 ? "" : ErrorName(code)); }

// (key, text) of a two-element argument: integer and string, else the run ends with type_message.
void KeyAndName(Operand* operand, const char* order_message, const char* type_message, platform::HKEY* key,
                std::string* name) {
  std::vector<RV> args = TupleArguments(operand, 2, order_message);
  // The types are checked before KeyOf and StringOf read the values, and the outputs are written
  // only once both have passed.
  if (args[0]->type != REF_RV || args[1]->type != STRING_RV) ArgumentError(operand, type_message);
  *key = KeyOf(args[0]);
  *name = StringOf(args[1]);
}

// The index is not range-checked here: a script's -1 becomes 4294967295 and goes to the
// enumeration call like any other index.
void KeyAndIndex(Operand* operand, const char* order_message, const char* type_message, platform::HKEY* key,
                 uint32_t* index) {
  std::vector<RV> args = TupleArguments(operand, 2, order_message);
  if (args[0]->type != REF_RV || args[1]->type != REF_RV) ArgumentError(operand, type_message);
  *key = KeyOf(args[0]);
  *index = static_cast<uint32_t>(IntegerOf(args[1]));
}

// Both values are protected before MakeTuple allocates, since a collection there could otherwise
// take them. Three values go onto the protection stack and three come off, two by Pop and the last
// by Unprotect1. The tuple was pushed last and loses its protection first, so nothing may allocate
// between the pops.
RV PairOf(RV first, RV second) {
  Protect(first);
  Protect(second);
  RV tuple = Protect(MakeTuple());
  AppendValue(tuple, first);
  AppendValue(tuple, second);
  Pop();
  Pop();
  return Unprotect1(tuple);
}

}  // namespace

RV RegCreateKeyNode(Operand* operand, Operand*) {
  platform::HKEY key;
  std::string path;
  KeyAndName(operand, "regcreatekey requires tuple of order 2", "regcreatekey requires (ref, string)", &key, &path);
  // The call's error code is dropped, so the 0 set here is what tells the script that no key was
  // made. The disposition is dropped too, so the result does not say whether the key was new or
  // existed already.
  platform::HKEY created = 0;
  uint32_t disposition;
  platform::RegCreateKeyEx(key, path, "", platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue,
                           &created, &disposition);
  return MakeInteger(static_cast<int32_t>(created));
}

RV RegOpenKeyNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 3, "regopenkey requires tuple of order 3");
  if (args[0]->type != REF_RV || args[1]->type != STRING_RV || args[2]->type != REF_RV)
    ArgumentError(operand, "regopenkey requires (ref, string)");
  // The third element chooses the access: 0 opens the key for reading only, any other integer adds
  // creating subkeys and setting values, the same rights regcreatekey asks for.
  uint32_t access = IntegerOf(args[2]) != 0 ? platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue
                                            : platform::kKeyRead;
  platform::HKEY opened = 0;
  platform::RegOpenKeyEx(KeyOf(args[0]), StringOf(args[1]), access, &opened);
  return MakeInteger(static_cast<int32_t>(opened));
}

// A handle is a plain integer to the script, so dropping the value closes nothing; keys from
// regcreatekey and regopenkey are given back here. The result is unit even when the close fails.
RV RegCloseKeyNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) ArgumentError(operand, "regclosekey requires ref");
  platform::RegCloseKey(KeyOf(v));
  return UnitValue;
}

RV RegDeleteKeyNode(Operand* operand, Operand*) {
  platform::HKEY key;
  std::string sub_key;
  KeyAndName(operand, "regdeletekey requires tuple of order 2", "regdeletekey requires (ref, string)", &key, &sub_key);
  return ErrorResult(platform::RegDeleteKey(key, sub_key));
}

RV RegDeleteValueNode(Operand* operand, Operand*) {
  platform::HKEY key;
  std::string name;
  KeyAndName(operand, "regdeletevalue requires tuple of order 2", "regdeletevalue requires (ref, string)", &key,
             &name);
  return ErrorResult(platform::RegDeleteValue(key, name));
}

// Stores an integer as a DWORD, a string (with its NUL when asked) or, where allowed, bytes;
// answers null for other data, which each builtin reports in its own words.
RV SetTypedValue(platform::HKEY key, const std::string& name, RV data, bool string_with_nul, bool bytes_allowed) {
  if (data->type == REF_RV) {
    uint8_t dword[4];
    // The integer's bits are stored unchanged, so -1 is written as 0xFFFFFFFF; regenumvalue reads
    // the four bytes back with the matching GetU32.
    platform::bytes::PutU32(dword, static_cast<uint32_t>(IntegerOf(data)));
    return ErrorResult(platform::RegSetValueEx(key, name, platform::kRegDword, dword, 4));
  }
  if (data->type == STRING_RV) {
    std::string text = StringOf(data);
    // For "abc" the size is 3 without the NUL and 4 with it. The extra byte can be read because
    // c_str() always ends in a NUL.
    uint32_t size = static_cast<uint32_t>(text.size() + (string_with_nul ? 1 : 0));
    return ErrorResult(platform::RegSetValueEx(key, name, platform::kRegSz, text.c_str(), size));
  }
  if (data->type == BYTE_RV && bytes_allowed) {
    std::vector<uint8_t> bytes(AsByte(data)->data, AsByte(data)->data + AsByte(data)->length);
    return ErrorResult(
        platform::RegSetValueEx(key, name, platform::kRegBinary, bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
  return nullptr;
}

// regsetvalue stores a string without its NUL; regsetvalueex with it.
RV RegSetValueNode(Operand* operand, Operand*) {
  std::vector<RV> args = TupleArguments(operand, 3, "regsetvalue requires tuple of order 3");
  const char* type_message = "regsetvalue requires (ref, string, (ref, string or byte))";
  if (args[0]->type != REF_RV || args[1]->type != STRING_RV) ArgumentError(operand, type_message);
  // A failed registry call still gives a non-null string value, its error name, so null means only
  // that the data's type is unsupported. In that case ArgumentError ends the run, which is why no
  // return follows it.
  if (RV result = SetTypedValue(KeyOf(args[0]), StringOf(args[1]), args[2], false, true)) return result;
  ArgumentError(operand, type_message);
}

RV RegSetValueExNode(Operand* operand, Operand*) {
  const char* order_message = "regsetvalueex requires tuple of order 3 (reg, string, data)";
  std::vector<RV> args = TupleArguments(operand, 3, order_message);
  if (args[0]->type != REF_RV || args[1]->type != STRING_RV) ArgumentError(operand, order_message);
  // Bytes are not allowed here, so a byte value that regsetvalue would store as binary ends the
  // run instead.
  if (RV result = SetTypedValue(KeyOf(args[0]), StringOf(args[1]), args[2], true, false)) return result;
  ArgumentError(operand, "regsetvalueex unsupported data for 3rd arguement");
}

RV RegEnumKeyNode(Operand* operand, Operand*) {
  platform::HKEY key;
  uint32_t index;
  KeyAndIndex(operand, "regenumkey requires tuple of order 2", "regenumkey requires (ref, ref)", &key, &index);
  std::string name, class_name;
  // A failed call, such as an index past the last subkey, and an overlong name or class both give
  // the empty tuple. A script can therefore count up from 0 until it gets one.
  if (platform::RegEnumKeyEx(key, index, &name, &class_name) != 0 || name.size() >= kEnumNameRoom ||
      class_name.size() >= kEnumNameRoom)
    return MakeTuple();
  // The first string is protected while the second is allocated. It can be popped before PairOf,
  // which protects both again before allocating anything.
  RV first = Protect(MakeString(name.c_str()));
  RV second = MakeString(class_name.c_str());
  Pop();
  return PairOf(first, second);
}

// The data of a value as a script sees it: binary as a byte value, the two DWORD kinds as the
// integer of their four bytes as stored, every other kind as the text of its bytes.
RV RegEnumValueNode(Operand* operand, Operand*) {
  platform::HKEY key;
  uint32_t index;
  KeyAndIndex(operand, "regenumvalue requires tuple of order 2", "regenumvalue requires (ref, ref)", &key, &index);
  std::string name, data;
  uint32_t type;
  if (platform::RegEnumValue(key, index, &name, &type, &data) != 0 || name.size() >= kEnumNameRoom ||
      data.size() > kEnumDataRoom)
    return MakeTuple();
  RV value;
  if (type == platform::kRegBinary) {
    // The length is passed along, so zero bytes inside binary data are kept.
    value = MakeByte(data.data(), static_cast<int32_t>(data.size()));
  } else if (type == platform::kRegDword || type == platform::kRegDwordBigEndian) {
    // Data shorter than four bytes fills only the front of the zeroed array: two stored bytes
    // leave the last two at 0. Of longer data the first four bytes count.
    uint8_t dword[4] = {};
    memcpy(dword, data.data(), data.size() < 4 ? data.size() : 4);
    value = MakeInteger(static_cast<int32_t>(platform::bytes::GetU32(dword)));
  } else {
    // The text ends at the first NUL, which drops the terminator stored with a string and leaves
    // only the first string of a multi-string value.
    value = MakeString(data.c_str());
  }
  // The value has to survive the allocation of the name string that follows.
  Protect(value);
  RV first = MakeString(name.c_str());
  Pop();
  return PairOf(first, value);
}
