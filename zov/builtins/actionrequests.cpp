// Record and action requests to the action server. One request is in flight at a time in a
// process: the sequence counter and the request buffers belong to the interpreter thread.
#include "zov/builtins/actionrequests.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/nrvrequest.h"
#include "common/tdp.h"
#include "platform/base/bytes.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/core/dates.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/database/session.h"
#include "zov/stores/dds.h"

using namespace platform::bytes;

namespace {

constexpr int32_t kActionReplyBuffer = 8192;
constexpr int32_t kKeyTextSize = 50;

uint32_t request_sequence = 0;  // wraps as the 32-bit counter it is

// The computer's name, as the workstation fields of requests take it.
std::string ComputerName() {
  // A cut name need not end in a zero, so the last byte of the zeroed buffer is kept out of the
  // call. If the call fails the name may be empty.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// Copies by the stored length, so zero bytes inside the string survive.
std::string TextOf(RV string) { return std::string(StringText(string), static_cast<size_t>(StringLength(string))); }

int32_t IntegerAt(RV tuple, int32_t index) { return IntegerOf(ItemValue(tuple, index)); }
std::string TextAt(RV tuple, int32_t index) { return TextOf(ItemValue(tuple, index)); }

// The key of an entity text and a key text: the current entity (setentity), the entity
// text's first two characters, the key text cut at 50 characters and blank padded.
void BuildKey(uint8_t key[kRecordKeySize + 1], const std::string& entityText, const std::string& keyText) {
  // The blanks go in first, so whatever the copies below leave short is already padded. Entity
  // 0101, entity text 09 and key text KEY give 010109KEY and 47 blanks, then the ending zero at
  // byte 56.
  std::memset(key, ' ', kRecordKeySize);
  key[kRecordKeySize] = 0;
  std::memcpy(key, TarvoDatabase().entity, 4);
  std::memcpy(key + 4, entityText.data(), std::min<size_t>(entityText.size(), 2));
  std::memcpy(key + 6, keyText.data(), std::min<size_t>(keyText.size(), kKeyTextSize));
}

// Looks only at the text from byte 6, past entity and key type. The bytes are unsigned, so blanks,
// zeros and control characters count as blank while values from 128 up count as filled.
bool BlankKeyText(const uint8_t* key) {
  for (int32_t i = 6; i < kRecordKeySize; ++i)
    if (key[i] > ' ') return false;
  return true;
}

std::string FieldText(const uint8_t* reply, int32_t from, int32_t width) {
  const char* text = reinterpret_cast<const char*>(reply + from);
  // A field that fills its whole width has no ending zero, so the width bounds the search for one.
  return std::string(text, strnlen(text, static_cast<size_t>(width)));
}

}  // namespace

uint32_t NRV_Request(int32_t socket, uint8_t code, const uint8_t* key, uint8_t* buffer, int32_t length,
                     uint32_t address, uint32_t accepted, uint8_t match) {
  // The workstation field holds the computer name's first two characters and a zero.
  NrvSender sender{{0, 0, 0}, {'0', '0'}, request_sequence++, false};
  const std::string computer = ComputerName();
  // A name shorter than two characters leaves the rest of the field zero, as initialized.
  std::memcpy(sender.workstation, computer.data(), std::min<size_t>(computer.size(), 2));
  return SendRecordRequest(socket, sender, code, key, buffer, length, address, accepted, match);
}

RV ActionFindNode(Operand* operand, Operand*) {
  // The argument tuple stays protected while further values are made. Each way out must release
  // exactly what was protected: Unprotect1 for the tuple alone, Unprotect2 once a result is
  // protected too, Pop where only the unit value is returned.
  RV args = Protect(EvalOperand(operand));
  if (Shaped(args, {{REF_RV, STRING_RV, STRING_RV}}) == nullptr)
    ExecError("%s line %d, actionfind requires tuple of format (ref, str, k)", operand->file, operand->line);
  uint8_t key[kRecordKeySize + 1];
  BuildKey(key, TextAt(args, 1), TextAt(args, 2));
  uint32_t address = 0;
  // A blank key text is answered with 0 without a request. The accepted size of 4 covers just the
  // reply's data length word, so no key is taken back.
  if (!BlankKeyText(key)) address = NRV_Request(IntegerAt(args, 0), NRV_FIND, key, nullptr, kRecordKeySize, 0, 4, 0);
  return Unprotect1(MakeInteger(static_cast<int32_t>(address)));
}

namespace {

// actionnext and actionprev: the address of the next or previous key; with a mask the
// server also checks that many leading key bytes (the key it returns stays here).
RV StepNode(Operand* operand, const char* name, uint8_t code) {
  RV args = Protect(EvalOperand(operand));
  if (Shaped(args, {{REF_RV, STRING_RV, STRING_RV, REF_RV}, {REF_RV, STRING_RV, STRING_RV, REF_RV, REF_RV}}) ==
      nullptr) {
    // A tuple of five gets the message that names the mask; every other wrong shape gets the form
    // with four items.
    if (args->type == TUPLE_RV && AsTuple(args)->order == 5)
      ExecError("%s line %d, %s requires tuple of format (ref, str, k, da, mask)", operand->file, operand->line, name);
    ExecError("%s line %d, %s requires tuple of format (ref, str, k, da)", operand->file, operand->line, name);
  }
  uint8_t key[kRecordKeySize + 1];
  BuildKey(key, TextAt(args, 1), TextAt(args, 2));
  // Addresses are unsigned, but the language holds them as signed integers. 3000000000 is handed
  // out as -1294967296, and this cast turns it back into the same address.
  const uint32_t address = static_cast<uint32_t>(IntegerAt(args, 3));
  // An explicit mask of 0 acts like no mask.
  const int32_t mask = AsTuple(args)->order == 5 ? IntegerAt(args, 4) : 0;
  uint32_t found;
  if (mask != 0) {
    // The key is both what is sent and where the reply goes, so a full key size is accepted and
    // the old key may be overwritten. The clamp comes before the narrowing cast: a mask of 300
    // becomes 56, where the cast alone would make it 44.
    found = NRV_Request(IntegerAt(args, 0), code, key, key, kRecordKeySize, address, kRecordKeySize,
                        static_cast<uint8_t>(std::clamp(mask, 0, kRecordKeySize)));
  } else {
    found = NRV_Request(IntegerAt(args, 0), code, key, nullptr, kRecordKeySize, address, 4, 0);
  }
  return Unprotect1(MakeInteger(static_cast<int32_t>(found)));
}

}  // namespace

RV ActionNextNode(Operand* operand, Operand*) { return StepNode(operand, "actionnext", NRV_NEXT); }
RV ActionPrevNode(Operand* operand, Operand*) { return StepNode(operand, "actionprev", NRV_PREV); }

RV ActionDelNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (Shaped(args, {{REF_RV, STRING_RV, STRING_RV, REF_RV}}) == nullptr)
    ExecError("%s line %d, actiondel requires tuple of format (ref, str, k, da)", operand->file, operand->line);
  uint8_t key[kRecordKeySize + 1];
  BuildKey(key, TextAt(args, 1), TextAt(args, 2));
  // The returned address is dropped, so the script gets the unit value whatever the server
  // answers.
  NRV_Request(IntegerAt(args, 0), NRV_DEL, key, nullptr, kRecordKeySize, static_cast<uint32_t>(IntegerAt(args, 3)), 4, 0);
  Pop();
  return UnitValue;
}

RV ActionBScanNode(Operand* operand, Operand*) {
  // Evaluated for its side effects only: the value is neither checked nor used, and no request is
  // sent.
  EvalOperand(operand);
  return UnitValue;
}

RV ActionButtonNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  // The shape is tested first, so the length is read only from a tuple known to hold a string
  // there. Two characters are required because exactly two are copied into the request.
  if (Shaped(args, {{REF_RV, STRING_RV, STRING_RV}}) == nullptr || StringLength(ItemValue(args, 1)) < 2)
    ExecError("%s line %d, actionbutton requires tuple of format (ref, str, str)", operand->file, operand->line);
  const std::string action = TextAt(args, 1);
  const std::string data = TextAt(args, 2);
  // 21 bytes of header, then the data: length word at 0, 01 at 4, computer name at 6, action at 9,
  // ten zero digits at 11. Five bytes of data make a request of 26. The blank fill pads a computer
  // name shorter than three characters.
  std::vector<uint8_t> request(21 + data.size(), ' ');
  PutU32(request.data(), static_cast<uint32_t>(request.size()));
  std::memcpy(request.data() + 4, "01", 2);
  const std::string computer = ComputerName();
  std::memcpy(request.data() + 6, computer.data(), std::min<size_t>(computer.size(), 3));
  std::memcpy(request.data() + 9, action.data(), 2);
  std::memcpy(request.data() + 11, "0000000000", 10);
  std::memcpy(request.data() + 21, data.data(), data.size());
  // One byte more than the largest reply, so the text fields always end in a zero.
  std::vector<uint8_t> reply(kActionReplyBuffer + 1, 0);
  int32_t received = 0;
  TdpTransact(IntegerAt(args, 0), request.data(), static_cast<int32_t>(request.size()), reply.data(),
              kActionReplyBuffer, &received);
  const int32_t stated = static_cast<int32_t>(GetU32(reply.data()));
  // A length mismatch does not stop the script: it receives this text in place of the tuple, so
  // callers must tell a string from a tuple.
  if (received != stated) {
    char text[128];
    std::snprintf(text, sizeof text, "Action TdpTransact return %d bytes of %d byte message", received, stated);
    return Unprotect1(MakeString(text));
  }
  RV result = Protect(MakeTuple());
  // Offset and width of the five fields handed on, each cut at its first zero byte. The last one
  // ends at byte 117, well inside the buffer.
  for (const auto& [from, width] : {std::pair{4, 3}, {16, 1}, {17, 3}, {53, 1}, {54, 63}}) {
    const std::string field = FieldText(reply.data(), from, width);
    AppendValue(result, MakeStringN(field.data(), static_cast<int32_t>(field.size())));
  }
  return Unprotect2(result);
}

namespace {

// The record as the caller's DDS packs it, in a zeroed buffer of the largest record.
void PackRecord(RV tuple, RV dds, std::vector<uint8_t>& record) {
  // Zeroed on every call, so bytes that packing does not write are sent as zeros. Callers take the
  // length to send from the record's first two bytes.
  record.assign(kDdsRecordCapacity, 0);
  MakeRec(tuple, dds, record.data(), TarvoDatabase().entity);
}

}  // namespace

RV ActionReadNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (Shaped(args, {{REF_RV, TUPLE_RV, REF_RV}}) == nullptr)
    ExecError("%s line %d, actionread requires tuple of format (ref, dds, ref)", operand->file, operand->line);
  const int32_t address = IntegerAt(args, 2);
  if (address == 0) ExecError("%s line %d, actionread disk address %d equal to 0", operand->file, operand->line, address);
  // The reply's data part is the record itself, its size word and zero checksum reading as
  // the data length; a record whose key begins with a zero byte hands nothing on.
  std::vector<uint8_t> reply(kDdsRecordCapacity, 0);
  // There is no key to send. The length of 4 stands for the data length word alone, and the
  // accepted size is the whole reply buffer.
  NRV_Request(IntegerAt(args, 0), NRV_READ, nullptr, reply.data(), 4, static_cast<uint32_t>(address),
              kDdsRecordCapacity, 0);
  // When the copy below is skipped, Rec2Tuple unpacks this all-zero record, so the script still
  // gets a tuple.
  std::vector<uint8_t> record(kDdsRecordCapacity, 0);
  if (reply[4] != 0) std::memcpy(record.data(), reply.data(), GetU16(reply.data()));
  return Unprotect1(Rec2Tuple(record.data(), ItemValue(args, 1)));
}

RV ActionNewNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (Shaped(args, {{REF_RV, TUPLE_RV, TUPLE_RV}}) == nullptr)
    ExecError("%s line %d, actionnew requires tuple of format (ref, dds, t)", operand->file, operand->line);
  std::vector<uint8_t> record;
  // The values are the third item and the DDS that lays them out is the second.
  PackRecord(ItemValue(args, 2), ItemValue(args, 1), record);
  // Stays 0 when nothing is sent, so the script sees 0 for a record that was not created.
  uint32_t address = 0;
  // A record whose key text starts blank is never created.
  if (static_cast<int8_t>(record[kDdsKeyTextOffset]) > ' ')
    address = NRV_Request(IntegerAt(args, 0), NRV_NEW, nullptr, record.data(), GetU16(record.data()), 0, 4, 0);
  return Unprotect1(MakeInteger(static_cast<int32_t>(address)));
}

RV ActionWriteNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  if (Shaped(args, {{REF_RV, TUPLE_RV, TUPLE_RV, REF_RV}}) == nullptr)
    ExecError("%s line %d, actionwrite requires tuple of format (ref, dds, t, ref)", operand->file, operand->line);
  // Address 0 is a script error, while 1 to 1023 ends the whole process. That range is tested
  // unsigned, so a negative integer counts as a high address and passes. Both tests come before
  // the record is packed.
  const int32_t address = IntegerAt(args, 3);
  if (address == 0) ExecError("%s line %d, actionwrite disk address %d equal to 0", operand->file, operand->line, address);
  // The first 1024 bytes of the record file are its administration record.
  if (static_cast<uint32_t>(address) < 1024) FatalError("Attempt to write to address %d in data.acc", address);
  std::vector<uint8_t> record;
  PackRecord(ItemValue(args, 2), ItemValue(args, 1), record);
  NRV_Request(IntegerAt(args, 0), NRV_WRITE, nullptr, record.data(), GetU16(record.data()), static_cast<uint32_t>(address),
              4, 0);
  Pop();
  return UnitValue;
}

namespace {

// One DDS line reduced to what SearchLine needs: how to print the field and how many bytes it
// takes in the record data.
struct SearchField {
  int32_t type;
  int32_t size;
};

// The fields of the DDS's first five lines and the bytes per record they need: the key,
// the text fields' lengths, 4 for integers, dates and times, 8 for numbers.
int32_t SearchFields(Operand* operand, RV dds, std::vector<SearchField>& fields) {
  // The whole key is counted at the start, so key text fields add nothing below. A text of 20, an
  // integer and a number need 56 + 20 + 4 + 8 = 88 bytes per record.
  int32_t requestSize = kRecordKeySize;
  // Item 0 of a DDS is its key type, so the lines start at 1 and a DDS of one item has none.
  const int32_t lines = std::min(AsTuple(dds)->order - 1, 5);
  for (int32_t i = 1; i <= lines; ++i) {
    RV line = ItemValue(dds, i);
    // Must come first: the item checks below need a tuple of three.
    if (line->type != TUPLE_RV || AsTuple(line)->order != 3)
      ExecError("%s line %d, Line of DDS not a 3-tuple", operand->file, operand->line);
    if (ItemValue(line, 1)->type != REF_RV)
      ExecError("%s line %d, DDS line 2nd item must be ref", operand->file, operand->line);
    if (ItemValue(line, 0)->type != STRING_RV)
      ExecError("%s line %d, DDS line 1st item, must be string", operand->file, operand->line);
    if (ItemValue(line, 2)->type != REF_RV)
      ExecError("%s line %d, DDS line 3rd item must be ref", operand->file, operand->line);
    const int32_t type = IntegerOf(ItemValue(line, 1));
    // A negative length counts as 0, so no field can shrink the request size or move the read
    // position backwards.
    const int32_t length = std::max(IntegerOf(ItemValue(line, 2)), 0);
    int32_t size;
    switch (type) {
      case kDdsKeyText: size = length; break;
      case kDdsText: size = length; requestSize += length; break;
      case kDdsInteger: case kDdsDate: case kDdsTime: size = 4; requestSize += 4; break;
      case kDdsNumeric: size = 8; requestSize += 8; break;
      default: ExecError("%s line %d, Undefined DDS field type", operand->file, operand->line);
    }
    fields.push_back({type, size});
  }
  return requestSize;
}

// One search line from a record's data (its key, then its body fields), at most 1024 bytes.
std::string SearchLine(const uint8_t* data, const std::vector<SearchField>& fields) {
  std::string line;
  // Key text starts after the four entity bytes and the two of the key type.
  int32_t position = 6;
  bool inKey = true;
  char text[64];
  for (const SearchField& field : fields) {
    // The first field outside the key jumps to byte 56, wherever the key fields stopped. With a
    // key text of 10 and an integer, bytes 6-15 are printed and the integer is read at 56-59.
    if (inKey && field.type != kDdsKeyText) {
      inKey = false;
      position = kRecordKeySize;
    }
    const uint8_t* at = data + position;
    switch (field.type) {
      case kDdsKeyText: line.append(reinterpret_cast<const char*>(at), static_cast<size_t>(field.size)); break;
      case kDdsText: {
        // Text is cut at its first zero and padded back to full width, so columns line up from
        // line to line. Key text above is copied as it stands.
        const size_t length = strnlen(reinterpret_cast<const char*>(at), static_cast<size_t>(field.size));
        line.append(reinterpret_cast<const char*>(at), length);
        line.append(static_cast<size_t>(field.size) - length, ' ');
        break;
      }
      case kDdsInteger:
        std::snprintf(text, sizeof text, "%d ", static_cast<int32_t>(GetU32(at)));
        line += text;
        break;
      case kDdsDate: line += FormatDate(static_cast<int32_t>(GetU32(at))); break;
      case kDdsTime: {
        // Keeps only the time of day: 90061 seconds become 3661 and print as 01:01:01.
        const int32_t seconds = static_cast<int32_t>(GetU32(at)) % 86400;
        std::snprintf(text, sizeof text, "%02d:%02d:%02d ", seconds / 3600, seconds / 60 % 60, seconds % 60);
        line += text;
        break;
      }
      case kDdsNumeric: {
        double number;
        // The number is stored low word first. Its bits are copied into the double because a
        // conversion would change them.
        const uint64_t bits = GetU32(at) | static_cast<uint64_t>(GetU32(at + 4)) << 32;
        std::memcpy(&number, &bits, sizeof number);
        // A very large number can need more than 63 characters; snprintf then cuts it and the text
        // still ends in a zero.
        std::snprintf(text, sizeof text, "%f ", number);
        line += text;
        break;
      }
    }
    position += field.size;
  }
  if (line.size() > 1024) line.resize(1024);
  return line;
}

}  // namespace

RV ActionSearchNode(Operand* operand, Operand*) {
  RV args = Protect(EvalOperand(operand));
  // The order matters: the DDS is opened only after the shape check has shown it is a tuple, and
  // its first item is read only when it has one. That item must be a string, as the key type is
  // taken from it.
  if (Shaped(args, {{REF_RV, TUPLE_RV, STRING_RV, REF_RV, REF_RV}}) == nullptr ||
      AsTuple(ItemValue(args, 1))->order < 1 || ItemValue(TupleItem(args, 1)->held, 0)->type != STRING_RV)
    ExecError("%s line %d, actionsearch requires tuple of format (ref, dds, k, ref, ref)", operand->file,
              operand->line);
  RV dds = ItemValue(args, 1);
  std::vector<SearchField> fields;
  const int32_t requestSize = SearchFields(operand, dds, fields);
  const std::string keyType = DdsKeyType(dds);
  uint8_t key[kRecordKeySize + 1];
  BuildKey(key, keyType, TextAt(args, 2));
  const int32_t count = IntegerAt(args, 4);
  const int32_t values[5] = {IntegerAt(args, 3), requestSize, count, count / 2, 6};
  // Keys, addresses and every record's data must fit the reply buffer; a request that
  // could overflow it is not sent.
  RV result = Protect(MakeTuple());
  // Worked out in 64 bits, so a huge count cannot wrap past the limit. Ten records of 88 bytes
  // need 4 + 10 * (56 + 4 + 88) = 1484. A refused count gives an empty tuple, not an error.
  if (count < 1 || 4 + static_cast<int64_t>(count) * (kRecordKeySize + 4 + requestSize) > kTdpSearchReply)
    return Unprotect2(result);
  // The search request takes no socket argument and uses the process-wide one, so that is switched
  // for this call and put back before the reply is looked at.
  const int32_t previousSocket = TdpClientSocket();
  SetTdpClientSocket(IntegerAt(args, 0));
  const uint8_t* reply = TdpSearchRequest(key, reinterpret_cast<const uint8_t*>(keyType.data()), values, false);
  SetTdpClientSocket(previousSocket);
  if (reply == nullptr) return Unprotect2(result);
  // The server states the length, so it is capped at the buffer size before the loop relies on it.
  const int64_t length = std::min<int64_t>(GetU32(reply), kTdpSearchReply);
  // The length word is followed by all the keys, then all the addresses, then the data. With a
  // count of 10 the data starts at 4 + 10 * 60 = 604.
  int64_t data = 4 + static_cast<int64_t>(count) * (kRecordKeySize + 4);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* found = reply + 4 + i * kRecordKeySize;
    // A blank slot has no data block, so the data position stays put, while keys and addresses are
    // still found by slot number.
    if (BlankKeyText(found)) continue;
    // Every later block would lie further on still, so the search ends here with the entries
    // gathered so far.
    if (data + requestSize > length) break;
    const uint32_t address = GetU32(reply + 4 + count * kRecordKeySize + i * 4);
    const std::string line = SearchLine(reply + data, fields);
    data += requestSize;
    // The entry needs its own protection while its three values are made. Once appended it is held
    // by the result, and the Pop below releases it, leaving the two values Unprotect2 expects.
    RV entry = Protect(MakeTuple());
    AppendValue(entry, MakeStringN(reinterpret_cast<const char*>(found), kRecordKeySize));
    AppendValue(entry, MakeStringN(line.data(), static_cast<int32_t>(line.size())));
    AppendValue(entry, MakeInteger(static_cast<int32_t>(address)));
    AppendValue(result, entry);
    Pop();
  }
  return Unprotect2(result);
}
