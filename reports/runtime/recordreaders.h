// The typed record readers of report code. Each builds the record's 56-byte key (group,
// company, key type, its key fields, blanks), looks it up and reads the record into the one
// buffer of its type, which report code then reads field by field. An absent record leaves
// the buffer in the reader's default state (zeros, blanks or a placeholder) holding the key
// that was looked up, so report code can print it without testing.
//
// Key fields are fixed-width texts: each argument is read up to a NUL or its width and
// blank-padded. Key types are the record type's two characters ("02", "CL").
#pragma once
#include <cstdint>

// What the authority check sets before any reader runs: the working group and company the
// keys are built with, the company's record (its name-company field at offset 112 picks
// the company of name-and-address, debtor and creditor keys when it holds more than blanks
// or NULs), and the product reader's nesting counter.
constexpr int32_t kCompanyDataSize = 956;
struct ReaderContext {
  char group[2] = {0, 0};
  char company[2] = {0, 0};
  uint8_t companyData[kCompanyDataSize] = {};
  int32_t productNesting = 0;
};
ReaderContext& ReaderState();

// The readers and their buffers, each exactly its record's size.
enum class Reader {
  NameAddress,             // type 2, 482 bytes
  Debtor,                  // type 9, 410
  Creditor,                // type 10, 484
  PayrollEmployee,         // type 67, 836
  TimeType,                // type 71, 118
  Product,                 // type 11, 738
  InvoiceTotal,            // type 14, 804
  InvoiceLine,             // type 15, 426
  SheetMetalInvoiceTotal,  // type 167, 698
  SheetMetalInvoiceLine,   // type 168, 430
  PurchaseInvoiceTotal,    // type 41, 542
  PurchaseInvoiceLine,     // type 42, 334
  GroupMaster,             // type 18, 280
  MeatTransferLine,        // type 163, 200
};
uint8_t* ReaderBuffer(Reader reader);
int32_t ReaderRecordSize(Reader reader);

// Addresses the last lookup of a reader found (0: absent), kept until its next call: the
// product reader's; the invoice-line and sheet-metal-line readers' (one between them); the
// purchase-line reader's.
struct KeptAddresses {
  uint32_t product = 0;
  uint32_t line = 0;
  uint32_t purchaseLine = 0;
};
KeptAddresses& LastAddresses();

// The generic reader: the caller has placed the key at buffer offset 4. Answers 1 with the
// record in the buffer, or 0 with zeros holding the key at offset 4.
int32_t ReadByKey(uint8_t* buffer, int32_t size);

// Absent: every byte blank; for a key that is not blank the name reads
// "* * Unknown name key * *".
void ReadNameAddress(const char* key);
// Absent: blanks, with zero in the numeric fields.
void ReadDebtor(const char* key);
void ReadCreditor(const char* key);
// Absent: zeros.
void ReadPayrollEmployee(const char* key);
// The last time type in key order whose key is the ten characters, or, when characters 9-10
// are blank, whose key begins with the first eight. None: zeros.
void ReadTimeType(const char* key);
// Fatal "ReadProduct Get/Put Nested %s, %d" while the nesting counter is not 0. Absent: the
// placeholder product (BlankProduct) holding the key. A description or group field that
// is not above blanks (a NUL-filled one) reads as blanks.
void ReadProduct(const char* code);
// The placeholder product: zeros, the key area group, company, "11" and blanks, the
// description " * * Unknown Product * *", blanks in the product's text fields.
void BlankProduct();
void ReadInvoiceTotal(const char* document);
// Absent: zeros with blanks at offsets 162 (2) and 226 (40).
void ReadInvoiceLine(const char* document, const char* line);
void ReadSheetMetalInvoiceTotal(const char* document);
void ReadSheetMetalInvoiceLine(const char* document, const char* line);
void ReadPurchaseInvoiceTotal(const char* creditor, const char* document);
void ReadPurchaseInvoiceLine(const char* creditor, const char* document, const char* line);
// Absent: zeros with the integer 1 at offset 192.
void ReadGroupMaster(const char* code);
// The occurrence-th record (a 6-digit count from 1) of the 8-character key in key order,
// the last when there are fewer; zeros when there is none or the count is 0.
void ReadMeatTransferLine(const char* key, const char* occurrence);

// Finds a name-and-address key not in use for the 12-character key at the address, with
// the report's own company: the key itself, else the key with the suffix 01 .. 98 at the
// first blank among its first 11 characters (at 11-12 when it begins with a blank or has
// none), else 99 untested. The key found is left at the address.
void FreeNameKey(char* key);
// The same for the name key in the key of the name-and-address record at the address
// (record offset 10), which also stops at a key whose stored record begins as this record
// does (key and first 150 body characters, each up to a NUL): the record holds it already.
void FreeNameKeyFor(uint8_t* record);
