// Raw access to the database: record bytes read and written as byte values, bytes of the
// data file at any offset, the end pointer, single index entries and record deletion.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/dbfiles/fileio.h"
#include "common/dbfiles/layout.h"
#include "common/failure.h"
#include "platform/base/bytes.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/database/databasebuiltins.h"
#include "zov/database/recordpacking.h"
#include "zov/database/session.h"

using namespace platform::bytes;

using namespace dbfiles;

namespace {

// Evaluates the operand once and checks the type before AddressOf reads the value; message is the
// caller's complete refusal text.
uint32_t AddressArgument(Operand* operand, const char* message) {
  RV address = EvalOperand(operand);
  if (address->type != REF_RV) RefuseOperand(operand, message);
  return AddressOf(address);
}

}  // namespace

// A failed read does not end the run: the script gets the failure text as a string, and tells it
// from success by the value's type. On success the byte value is as long as the 16-bit size at the
// start of the record says, not the whole buffer.
RV ReadBytesNode(Operand* operand, Operand*) {
  const uint32_t address = AddressArgument(operand, "readbytes requires ref arg");
  std::vector<uint8_t> record(kRecordCapacity);
  std::string failure;
  if (!ReadDataRecord(TarvoDatabase(), record.data(), kRecordCapacity, address, &failure)) {
    return MakeString(failure.c_str());
  }
  return MakeByte(record.data(), GetU16(record.data()));
}

// Whatever the size field says, at most the buffer; an address inside the admin record
// reads the admin record.
RV ReadBadNode(Operand* operand, Operand*) {
  uint32_t address = AddressArgument(operand, "readbad requires ref arg");
  Database& db = TarvoDatabase();
  if (address < FirstRecordAddress(db.variant)) address = 0;
  std::vector<uint8_t> record(kRecordCapacity);
  // The failure text is dropped on purpose, so the script gets whatever bytes arrived. The buffer
  // starts zeroed, so if nothing was read the size field is 0 and the result is an empty byte
  // value.
  std::string ignored;
  ReadDataRecord(db, record.data(), kRecordCapacity, address, &ignored);
  const uint32_t length = std::min<uint32_t>(GetU16(record.data()), kRecordCapacity);
  return MakeByte(record.data(), static_cast<int32_t>(length));
}

// The byte value's own bytes get the size and checksum (and, appended, the entity). Its
// length must be a record's: a shorter one would give a record that no read accepts.
RV WriteBytesNode(Operand* operand, Operand*) {
  // The type must be tested before the order, since AsTuple is a bare cast.
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 2) {
    RefuseOperand(operand, "writebytes requires tuple of order 2");
  }
  RV bytes = ItemValue(arguments, 0);
  RV address = ItemValue(arguments, 1);
  if (bytes->type != BYTE_RV || address->type != REF_RV) RefuseOperand(operand, "writebytes requires (BYTE, REF)");
  ByteValue* record = AsByte(bytes);
  // The limits are cast to signed so that the comparison with the signed length stays signed. The
  // check comes before either write, so a refused length leaves the database untouched.
  if (record->length < static_cast<int32_t>(kMinRecordSize) || record->length > static_cast<int32_t>(kMaxRecordSize)) {
    ExecError("%s line %d, writebytes record length %d is outside %u .. %u", operand->file, operand->line,
              record->length, kMinRecordSize, kMaxRecordSize);
  }
  const uint32_t length = static_cast<uint32_t>(record->length);
  // Address 0 asks for a new record at the end; any other address is where the bytes are written.
  if (AddressOf(address) == 0) {
    AppendRecord(TarvoDatabase(), record->data, length);
  } else {
    WriteDataRecord(TarvoDatabase(), record->data, length, AddressOf(address));
  }
  return UnitValue;
}

// Script integers are signed 32-bit while addresses are unsigned, so the cast maps the upper half
// back: -1 becomes 4294967295.
RV DeleteAddressNode(Operand* operand, Operand*) {
  int32_t address = Argument<REF_RV>(operand, "deleteaddress");
  DeleteAtAddress(TarvoDatabase(), static_cast<uint32_t>(address));
  return UnitValue;
}

RV AddBtreeNode(Operand* operand, Operand*) {
  RV arguments = EvalOperand(operand);
  if (arguments->type != TUPLE_RV || AsTuple(arguments)->order != 2) {
    RefuseOperand(operand, "addbtree requires tuple of order 2");
  }
  RV text = ItemValue(arguments, 0);
  RV address = ItemValue(arguments, 1);
  if (text->type != STRING_RV || address->type != REF_RV) RefuseOperand(operand, "addbtree requires tuple of form (string, ref)");
  // The key is padded with blanks to kKeySize, and the extra byte stays 0 as a terminator. At most
  // kKeySize - 1 characters are copied, so at least one blank ends the key; longer text is cut.
  // "AB" gives A, B and kKeySize - 2 blanks. strnlen also stops at a NUL, which a script string
  // may contain.
  uint8_t key[kKeySize + 1] = {};
  std::memset(key, ' ', kKeySize);
  const size_t length = strnlen(StringText(text), std::min<size_t>(StringLength(text), kKeySize - 1));
  std::memcpy(key, StringText(text), length);
  Database& db = TarvoDatabase();
  // The change is opened before the insertion and committed only after it, so leaving BtreeInsert
  // early would skip the Commit.
  DatabaseChange change(db);
  BtreeInsert(db, key, AddressOf(address));
  change.Commit();
  return UnitValue;
}

// Takes the new end pointer as a signed script integer and passes on the same 32 bits as unsigned.
RV DBasePointerNode(Operand* operand, Operand*) {
  int32_t address = Argument<REF_RV>(operand, "dbasepointer");
  SetDBasePointer(TarvoDatabase(), static_cast<uint32_t>(address));
  return UnitValue;
}

RV ReadDataNode(Operand* operand, Operand*) {
  auto [arguments, offset, count] = Arguments<I64_RV, REF_RV>(operand, "readdata");
  // Negative values must be refused before the casts below: a count of -1 would become an enormous
  // size_t and an offset of -1 an enormous file position. A count of 0 passes and gives an empty
  // byte value.
  if (offset < 0 || count < 0) {
    ExecError("%s line %d, readdata of %d bytes at offset %lld", operand->file, operand->line, count,
              static_cast<long long>(offset));
  }
  Database& db = TarvoDatabase();
  // A negative data handle means the database is not open; that ends the run before any buffer is
  // allocated or read.
  if (db.data < 0) FatalError("Read called with tarvo database not opened");
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  ReadAt(db, DbFile::Data, bytes.data(), static_cast<uint32_t>(count), static_cast<uint64_t>(offset));
  return MakeByte(bytes.data(), count);
}

// The size is 64-bit to match the offset readdata takes, so a script can compute offsets from it
// beyond the 32-bit range.
RV DataSizeNode(Operand*, Operand*) { return MakeInteger64(static_cast<int64_t>(DataFileSize(TarvoDatabase()))); }
