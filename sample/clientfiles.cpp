// The client's files of the sample company. The record include is made from the same
// definitions as the database, so form and records cannot disagree on an offset.
#include "sample/clientfiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

// Constants at namespace scope are local to their file by default; extern gives these arrays the
// outside linkage they need to be shared.
extern const char kSampleFormText[];
extern const char kSampleReportsText[];
extern const char kSampleDocumentScriptText[];

namespace {

// The typing dictionary: words of the trade, one a line, each ended by CR LF.
const char* const kDictionaryWords[] = {
    "Architrave", "Balustrade", "Benchtop",  "Blackbutt",  "Cabinet",   "Cornice",  "Delivery",
    "Dovetail",   "Drawer",     "Harbour",   "Hardware",   "Installation", "Jarrah", "Joinery",
    "Kitchen",    "Lacquer",    "Laminate",  "Melamine",   "Meranti",   "Mortise",  "Pergola",
    "Plywood",    "Skirting",   "Staircase", "Tasmanian",  "Vanity",    "Veneer",   "Wardrobe",
};

// The action server's tables, kept in the company folder beside the database.
const char kActionsTable[] =
    "# Actions the client's buttons ask for, one a line: NAME STATUS KIND SECOND MESSAGE.\n"
    "# STATUS is ACK (silent), DAK (the client shows the message) or NAK (refused); KIND and\n"
    "# SECOND are the reply's letters, _ for a blank. The target state is the request's own.\n"
    "GO ACK 0 _\n"
    "SV DAK R r Order saved\n"
    "IN DAK 0 _ Invoice prepared from the order\n"
    "PR DAK R _ Invoice sent to the printer\n"
    "RR DAK R _ Report started\n"
    "FX DAK 0 _ Fax queued\n";

const char kWriteAuthorityTable[] =
    "# The authority a write needs by the key type of the record written, beside the general\n"
    "# rule (3 to write, 7 to delete): KEYTYPE DIGIT. own-user is a user's own User record.\n"
    "01 8\n"
    "08 9\n"
    "own-user 3\n";

const char kFieldRequestsTable[] =
    "# Field completions: FIELD KEYTYPE. The first key of that type that begins with the\n"
    "# character typed into the field comes back.\n"
    "Account 02\n"
    "DebtorKey 02\n"
    "CustomerKey 02\n"
    "ProductCode 11\n";

// Gives the type part of a form line: a text field is just its width, so a width of 16 gives "16",
// while the other kinds have fixed words that ignore the width.
std::string TypeWords(const FieldDef& field) {
  switch (field.kind) {
    case FieldKind::Text: return std::to_string(field.width);
    case FieldKind::Int: return "ref 10";
    case FieldKind::Day: return "ref date";
    case FieldKind::Real: return "num 12 2";
  }
  return "";
}

// Names a gap after its starting offset: from 70 to 76 gives "Filler70 6". Fields that touch give
// no line, and the test comes before the subtraction because the offsets are unsigned and would
// wrap.
void AppendFiller(std::string& text, uint32_t from, uint32_t to, const std::string& indent) {
  if (to > from) text += indent + "Filler" + std::to_string(from) + " " + std::to_string(to - from) + "\n";
}

// Appends to text as it goes, so after a fault text holds half a record and the caller has to
// discard it.
bool RecordForm(const RecordDef& record, std::string& text, std::string& error) {
  text += record.name;
  for (const std::string& attribute : record.attributes) text += " " + attribute;
  text += "\n{\n";
  // A single key stands directly in the record; any other number of keys is wrapped in a group
  // called Key.
  if (record.keys.size() == 1) {
    text += " " + record.keys[0].name + " " + TypeWords(record.keys[0]) + "\n";
  } else {
    text += " Key\n {\n";
    for (const FieldDef& key : record.keys) text += "  " + key.name + " " + TypeWords(key) + "\n";
    text += " }\n";
  }
  std::vector<FieldDef> fields = record.fields;
  // Gaps are measured from the end of the field before, so the fields have to be in offset order.
  // Sorting a copy leaves the definition as it was.
  std::sort(fields.begin(), fields.end(), [](const FieldDef& a, const FieldDef& b) { return a.offset < b.offset; });
  // The fields after the key start from offset 60. A first field at 64 gives "Filler60 4"; one at
  // 60 gives no filler.
  uint32_t at = 60;
  for (const FieldDef& field : fields) {
    if (field.kind != FieldKind::Text && field.offset % 2 != 0) {
      error = record.name + " field " + field.name + " is a number at the odd offset " + std::to_string(field.offset);
      return false;
    }
    AppendFiller(text, at, field.offset, " ");
    text += " " + field.name + " " + TypeWords(field) + "\n";
    // Moves to the first byte after this field: a text of width 10 at 60 ends at 70, so a next
    // field at 72 is preceded by "Filler70 2".
    at = field.offset + field.width;
  }
  // Fills the tail so that the form's record is as long as the database's.
  AppendFiller(text, at, record.size, " ");
  text += "}\n\n";
  return true;
}

// A folder that is already there counts as success, so the files can be written again over an
// earlier set. Parents are not made, so the company folder has to exist.
std::string MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return "cannot make " + path + ": " + std::strerror(errno);
  return "";
}

std::string WriteText(const std::string& path, const std::string& text) {
  // Binary mode keeps line ends as given, which matters for the dictionary's CR LF. An existing
  // file is replaced.
  std::ofstream out(path, std::ios::binary);
  // Output is buffered, so a full disk may show only at the flush; without it such a failure would
  // go unreported.
  if (!(out << text) || !out.flush()) return "cannot write " + path;
  return "";
}

}  // namespace

// A record's place in the text is its type number, so the list has to be in rising type order.
// Types 1 and 4 give the first record, two reserve lines and then the second. The heading line
// means a successful result is never empty, so "" can stand for a fault.
std::string RecordsForm(const std::vector<RecordDef>& records, std::string& error) {
  std::string text = "\\ The records of the Tarvo database, one at each type number, made from the record definitions.\n";
  int32_t next = 1;
  for (const RecordDef& record : records) {
    for (; next < record.type; ++next) text += "reserve\n";
    if (!RecordForm(record, text, error)) return "";
    next = record.type + 1;
  }
  return text;
}

std::string WriteClientFiles(const std::string& companyFolder) {
  std::string error;
  // The form is made before any folder or file, so a faulty definition leaves the disk untouched.
  const std::string records = RecordsForm(RecordDefinitions(), error);
  if (records.empty()) return "records.def: " + error;
  const std::string files = companyFolder + "/files";
  const std::string client = companyFolder + "/client";
  std::string dictionary;
  for (const char* word : kDictionaryWords) dictionary += std::string(word) + "\r\n";
  const std::pair<std::string, std::string> written[] = {
      {files + "/tarvo.qfm", kSampleFormText},
      {files + "/forms/records.qfm", records},
      {files + "/reports.txt", kSampleReportsText},
      {client + "/Dictionary.txt", dictionary},
      {client + "/Documents/OrderSummary.zov", kSampleDocumentScriptText},
      {companyFolder + "/actions.txt", kActionsTable},
      {companyFolder + "/writeauthority.txt", kWriteAuthorityTable},
      {companyFolder + "/fieldrequests.txt", kFieldRequestsTable},
  };
  // Parents come before their subfolders, since MakeFolder makes one level at a time.
  for (const std::string& folder : {files, files + "/forms", client, client + "/Documents"}) {
    const std::string failure = MakeFolder(folder);
    if (!failure.empty()) return failure;
  }
  // Stops at the first failure; files written before it stay in place.
  for (const auto& [path, text] : written) {
    const std::string failure = WriteText(path, text);
    if (!failure.empty()) return failure;
  }
  return "";
}
