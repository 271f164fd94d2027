// The typed readers: one table of record types, sizes and default states, and the readers
// whose keys or searches are their own (time types, products, meat-transfer lines, free
// name keys).
#include "reports/runtime/recordreaders.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/dbfiles/layout.h"
#include "common/failure.h"
#include "platform/base/bytes.h"
#include "reports/runtime/channels.h"
#include "reports/runtime/numbers.h"
#include "reports/runtime/recordaccess.h"
#include "reports/runtime/texts.h"

using namespace platform::bytes;

namespace {

constexpr int32_t kKeyOffset = 4;
constexpr int32_t kKeySize = 56;
constexpr int32_t kNameCompanyOffset = 112;

// Bytes a default state sets after filling the buffer: `width` bytes of `fill` at `offset`.
struct Patch {
  int32_t offset;
  int32_t width;
  uint8_t fill;
};

enum class Kept { None, Product, Line, PurchaseLine };

struct ReaderSpec {
  int32_t type;
  int32_t size;
  bool nameCompany;  // keys with the company's name company
  uint8_t fill;      // the default state's bytes
  std::vector<Patch> patches;
  Kept kept;
};

// Text fields of a line record that stay blank in its default state.
const std::vector<Patch> kLineBlanks = {{162, 2, ' '}, {226, 40, ' '}};

// By Reader, in its order.
const ReaderSpec kReaders[] = {
    {2, 482, true, ' ', {}, Kept::None},
    {9, 410, true, ' ', {{60, 4, 0}, {72, 4, 0}, {278, 4, 0}, {76, 8, 0}, {166, 8, 0}, {186, 8, 0}, {238, 8, 0}},
     Kept::None},
    {10, 484, true, ' ', {{60, 8, 0}, {260, 8, 0}, {272, 8, 0}, {256, 4, 0}, {366, 4, 0}}, Kept::None},
    {67, 836, false, 0, {}, Kept::None},
    {71, 118, false, 0, {}, Kept::None},
    {11, 738, false, 0, {}, Kept::Product},
    {14, 804, false, 0, {}, Kept::None},
    {15, 426, false, 0, kLineBlanks, Kept::Line},
    {167, 698, false, 0, {}, Kept::None},
    {168, 430, false, 0, kLineBlanks, Kept::Line},
    {41, 542, false, 0, {}, Kept::None},
    {42, 334, false, 0, kLineBlanks, Kept::PurchaseLine},
    // The integer 1 at 192: its low byte, the others being zero.
    {18, 280, false, 0, {{192, 1, 1}}, Kept::None},
    {163, 200, false, 0, {}, Kept::None},
};

const ReaderSpec& Spec(Reader reader) { return kReaders[static_cast<int>(reader)]; }

std::vector<uint8_t>& Buffer(Reader reader) {
  static std::array<std::vector<uint8_t>, std::size(kReaders)> buffers = [] {
    std::array<std::vector<uint8_t>, std::size(kReaders)> made;
    for (size_t i = 0; i < made.size(); ++i) made[i].assign(static_cast<size_t>(kReaders[i].size), 0);
    return made;
  }();
  return buffers[static_cast<size_t>(reader)];
}

uint32_t* KeptSlot(Kept kept) {
  KeptAddresses& addresses = LastAddresses();
  switch (kept) {
    case Kept::Product: return &addresses.product;
    case Kept::Line: return &addresses.line;
    case Kept::PurchaseLine: return &addresses.purchaseLine;
    case Kept::None: break;
  }
  return nullptr;
}

struct KeyField {
  const char* text;
  int32_t width;
};

// A key with a NUL after its 56 bytes, so that it passes as a key text.
struct Key {
  uint8_t bytes[kKeySize + 1] = {};
  const char* text() const { return reinterpret_cast<const char*>(bytes); }
};

bool AboveBlanks(const uint8_t* field, int32_t width) {
  return std::memcmp(field, std::string(static_cast<size_t>(width), ' ').data(), static_cast<size_t>(width)) > 0;
}

// Group, company (the name company when asked for and set), key type, the fields, blanks.
Key BuildKey(int32_t type, bool nameCompany, std::initializer_list<KeyField> fields) {
  const ReaderContext& context = ReaderState();
  Key key;
  std::memset(key.bytes, ' ', kKeySize);
  std::memcpy(key.bytes, context.group, 2);
  // A name company of blanks or NULs (a company record not loaded) is none.
  const uint8_t* names = context.companyData + kNameCompanyOffset;
  const bool named = nameCompany && AboveBlanks(names, 2);
  std::memcpy(key.bytes + 2, named ? names : reinterpret_cast<const uint8_t*>(context.company), 2);
  std::memcpy(key.bytes + 4, dbfiles::KeyTypeCode(type).data(), 2);
  int32_t at = 6;
  for (const KeyField& field : fields) {
    TextToField(key.bytes + at, field.text, field.width);
    at += field.width;
  }
  return key;
}

void DefaultState(const ReaderSpec& spec, uint8_t* buffer) {
  std::memset(buffer, spec.fill, static_cast<size_t>(spec.size));
  for (const Patch& patch : spec.patches) std::memset(buffer + patch.offset, patch.fill, static_cast<size_t>(patch.width));
}

// Steps every keyed reader shares once its buffer holds its default state: the key into
// the key area, the lookup, the address kept, the record read.
void ReadKeyed(const ReaderSpec& spec, uint8_t* buffer, const Key& key) {
  std::memcpy(buffer + kKeyOffset, key.bytes, kKeySize);
  const uint32_t address = LookupKey(key.text());
  if (uint32_t* kept = KeptSlot(spec.kept)) *kept = address;
  if (address != 0) GetRecord(buffer, address, spec.size);
}

void ReadTyped(Reader reader, std::initializer_list<KeyField> fields) {
  const ReaderSpec& spec = Spec(reader);
  uint8_t* buffer = ReaderBuffer(reader);
  DefaultState(spec, buffer);
  ReadKeyed(spec, buffer, BuildKey(spec.type, spec.nameCompany, fields));
}

// A field that does not compare above blanks (a NUL-filled one) becomes blanks.
void BlankIfNotAbove(uint8_t* field, int32_t width) {
  if (!AboveBlanks(field, width)) std::memset(field, ' ', static_cast<size_t>(width));
}

// ReadTimeType's routine: each time type of the range in turn.
int32_t KeepTimeType(uint8_t*, uint32_t address, int32_t, uint32_t) {
  GetRecord(ReaderBuffer(Reader::TimeType), address, Spec(Reader::TimeType).size);
  return 0;
}

// ReadMeatTransferLine's routine: reads while records are still to be counted.
int32_t meat_transfer_count = 0;
int32_t CountMeatTransferLine(uint8_t*, uint32_t address, int32_t, uint32_t) {
  if (meat_transfer_count > 0) GetRecord(ReaderBuffer(Reader::MeatTransferLine), address, Spec(Reader::MeatTransferLine).size);
  --meat_transfer_count;
  return 0;
}

constexpr int32_t kNameKeyWidth = 12;
constexpr int32_t kNameKeyOffset = 10;  // in a name-and-address record's key
constexpr int32_t kNameAddressType = 2;
constexpr int32_t kComparedPrefix = 206;  // the key and the first 150 body characters

// The position of the two-digit suffix: the first character among the first 11 that is not
// above a blank (as a signed byte), or 10 when that is the first or there is none.
int32_t SuffixPosition(const char* key) {
  for (int32_t p = 0; p < kNameKeyWidth - 1; ++p) {
    if (static_cast<signed char>(key[p]) <= ' ') return p == 0 ? kNameKeyWidth - 2 : p;
  }
  return kNameKeyWidth - 2;
}

// Text up to its NUL, at most `width` characters, blank-padded to the width.
std::string PaddedText(const uint8_t* text, int32_t width) {
  std::string field(static_cast<size_t>(width), ' ');
  TextToField(reinterpret_cast<uint8_t*>(field.data()), reinterpret_cast<const char*>(text), width);
  return field;
}

// The search of FreeNameKey and FreeNameKeyFor; `record`, when given, also stops the search
// at a key whose stored record begins as it does.
void FindFreeNameKey(char* key, const uint8_t* record) {
  const int32_t p = SuffixPosition(key);
  for (int32_t n = 0;; ++n) {
    const Key tried = BuildKey(kNameAddressType, false, {{key, kNameKeyWidth}});
    const uint32_t address = LookupKey(tried.text());
    if (address == 0) return;
    if (record != nullptr) {
      uint8_t stored[482];
      GetRecord(stored, address, sizeof stored);
      if (PaddedText(stored + kKeyOffset, kComparedPrefix) == PaddedText(record + kKeyOffset, kComparedPrefix)) return;
    }
    const int32_t suffix = n == 0 ? 1 : n + 1;
    key[p] = static_cast<char>('0' + suffix / 10);
    key[p + 1] = static_cast<char>('0' + suffix % 10);
    if (suffix == 99) return;
  }
}

}  // namespace

ReaderContext& ReaderState() {
  static ReaderContext context;
  return context;
}

uint8_t* ReaderBuffer(Reader reader) { return Buffer(reader).data(); }

int32_t ReaderRecordSize(Reader reader) { return Spec(reader).size; }

KeptAddresses& LastAddresses() {
  static KeptAddresses addresses;
  return addresses;
}

int32_t ReadByKey(uint8_t* buffer, int32_t size) {
  Key key;
  TextToField(key.bytes, reinterpret_cast<const char*>(buffer + kKeyOffset), kKeySize);
  ZeroFill(buffer, size);
  std::memcpy(buffer + kKeyOffset, key.bytes, kKeySize);
  const uint32_t address = LookupKey(key.text());
  if (address == 0) return 0;
  GetRecord(buffer, address, size);
  return 1;
}

void ReadNameAddress(const char* key) {
  const ReaderSpec& spec = Spec(Reader::NameAddress);
  uint8_t* buffer = ReaderBuffer(Reader::NameAddress);
  DefaultState(spec, buffer);
  const Key built = BuildKey(spec.type, spec.nameCompany, {{key, kNameKeyWidth}});
  if (std::memcmp(built.bytes + 6, "            ", kNameKeyWidth) != 0) {
    TextToField(buffer + 60, "* * Unknown name key * *", 30);
  }
  ReadKeyed(spec, buffer, built);
}

void ReadDebtor(const char* key) { ReadTyped(Reader::Debtor, {{key, 12}}); }
void ReadCreditor(const char* key) { ReadTyped(Reader::Creditor, {{key, 12}}); }
void ReadPayrollEmployee(const char* key) { ReadTyped(Reader::PayrollEmployee, {{key, 12}}); }

void ReadTimeType(const char* key) {
  const ReaderSpec& spec = Spec(Reader::TimeType);
  DefaultState(spec, ReaderBuffer(Reader::TimeType));
  const Key from = BuildKey(spec.type, false, {{key, 10}});
  Key to = from;
  if (std::memcmp(from.bytes + 14, "  ", 2) == 0) std::memcpy(to.bytes + 14, "zz", 2);
  ScanKeyRange(from.text(), to.text(), KeepTimeType);
}

void BlankProduct() {
  uint8_t* buffer = ReaderBuffer(Reader::Product);
  DefaultState(Spec(Reader::Product), buffer);
  const Key key = BuildKey(Spec(Reader::Product).type, false, {});
  std::memcpy(buffer + kKeyOffset, key.bytes, kKeySize);
  TextToField(buffer + 60, " * * Unknown Product * *", 40);
  for (const Patch& blank : {Patch{108, 2, ' '}, Patch{116, 12, ' '}, Patch{128, 8, ' '}, Patch{338, 40, ' '},
                             Patch{378, 20, ' '}, Patch{398, 12, ' '}, Patch{410, 12, ' '}, Patch{422, 12, ' '},
                             Patch{434, 14, ' '}, Patch{448, 14, ' '}, Patch{462, 14, ' '}}) {
    std::memset(buffer + blank.offset, blank.fill, static_cast<size_t>(blank.width));
  }
}

void ReadProduct(const char* code) {
  const int32_t nesting = ReaderState().productNesting;
  if (nesting != 0) {
    uint8_t field[16];
    TextToField(field, code, sizeof field);
    FatalError("ReadProduct Get/Put Nested %s, %d",
               RtTrimBlanks(std::string_view(reinterpret_cast<const char*>(field), sizeof field)).c_str(), nesting);
  }
  BlankProduct();
  const ReaderSpec& spec = Spec(Reader::Product);
  uint8_t* buffer = ReaderBuffer(Reader::Product);
  ReadKeyed(spec, buffer, BuildKey(spec.type, false, {{code, 16}}));
  BlankIfNotAbove(buffer + 60, 40);
  BlankIfNotAbove(buffer + 116, 12);
}

void ReadInvoiceTotal(const char* document) { ReadTyped(Reader::InvoiceTotal, {{document, 8}}); }
void ReadInvoiceLine(const char* document, const char* line) {
  ReadTyped(Reader::InvoiceLine, {{document, 8}, {line, 6}});
}
void ReadSheetMetalInvoiceTotal(const char* document) { ReadTyped(Reader::SheetMetalInvoiceTotal, {{document, 8}}); }
void ReadSheetMetalInvoiceLine(const char* document, const char* line) {
  ReadTyped(Reader::SheetMetalInvoiceLine, {{document, 8}, {line, 6}});
}
void ReadPurchaseInvoiceTotal(const char* creditor, const char* document) {
  ReadTyped(Reader::PurchaseInvoiceTotal, {{creditor, 12}, {document, 8}});
}
void ReadPurchaseInvoiceLine(const char* creditor, const char* document, const char* line) {
  ReadTyped(Reader::PurchaseInvoiceLine, {{creditor, 12}, {document, 8}, {line, 6}});
}
void ReadGroupMaster(const char* code) { ReadTyped(Reader::GroupMaster, {{code, 12}}); }

void ReadMeatTransferLine(const char* key, const char* occurrence) {
  const ReaderSpec& spec = Spec(Reader::MeatTransferLine);
  DefaultState(spec, ReaderBuffer(Reader::MeatTransferLine));
  const Key built = BuildKey(spec.type, false, {{key, 8}});
  meat_transfer_count = TextToInt(occurrence, 6);
  ScanKeyRange(built.text(), built.text(), CountMeatTransferLine);
}

void FreeNameKey(char* key) { FindFreeNameKey(key, nullptr); }

void FreeNameKeyFor(uint8_t* record) { FindFreeNameKey(reinterpret_cast<char*>(record + kNameKeyOffset), record); }
