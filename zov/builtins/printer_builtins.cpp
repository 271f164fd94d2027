// Printer builtins over the printer layer: the printers with where each one is, this
// user's default printer, a printer's queue, raw documents sent as they are, and the
// printing fields of the current window, whose Print command prints its pages.
#include "zov/builtins/printer_builtins.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/base/clock.h"
#include "platform/printer/printer.h"
#include "platform/printer/spooler.h"
#include "platform/window/window.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/device_capabilities.h"
#include "zov/builtins/fax_builtins.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/page_settings.h"
#include "zov/core/arguments.h"
#include "zov/core/builtinregistry.h"
#include "zov/window/display_list.h"

namespace {

// The command id PrintNode sends with WM_COMMAND. It has to stay the id under which the window's
// own handler knows its Print command.
constexpr int32_t kPrintCommand = 103;
// With a first page of 1 this stands for the whole document when a script names no page range.
constexpr int32_t kLastPageOfAll = 999999;
constexpr size_t kLongestPrinterName = 1023;

// The tuple is protected while further values are made for it. Each Protect is paired with one
// Unprotect1, which also hands the value back for the return.
RV StringsTuple(const std::vector<std::string>& texts) {
  RV t = Protect(MakeTuple());
  for (const std::string& text : texts) AppendValue(t, MakeString(text.c_str()));
  return Unprotect1(t);
}

// The name of a job's status: one status bit by its name, anything else unknown.
const char* JobStatusName(uint32_t status) {
  // The position in this list is the bit number, so the order must not change: 16 is 1 << 4 and
  // gives the fifth name, JOB_STATUS_PRINTING.
  static constexpr const char* kNames[] = {
      "JOB_STATUS_PAUSED",   "JOB_STATUS_ERROR",   "JOB_STATUS_DELETING",   "JOB_STATUS_SPOOLING",
      "JOB_STATUS_PRINTING", "JOB_STATUS_OFFLINE", "JOB_STATUS_PAPEROUT",   "JOB_STATUS_PRINTED",
      "JOB_STATUS_DELETED",  "JOB_STATUS_BLOCKED_DEVQ", "JOB_STATUS_USER_INTERVENTION", "JOB_STATUS_RESTART",
      "JOB_STATUS_COMPLETE",
  };
  // The whole status is compared, not masked. A job with two bits set, such as 18 (2 + 16),
  // matches no single bit and comes out as unknown, as does 0.
  for (uint32_t bit = 0; bit < std::size(kNames); ++bit)
    if (status == 1u << bit) return kNames[bit];
  return "JOB_STATUS_UNKNOWN";
}

// "hh:mm:ss dd/mm/yyyy" of a time as the spooler keeps it, in UTC.
std::string SubmittedText(int64_t seconds) {
  platform::SystemTime t = platform::UtcTimeOf(seconds);
  char text[40];
  // The day comes before the month: 5 March 2024 at 9:07:03 gives "09:07:03 05/03/2024".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d %02d/%02d/%4d", t.hour, t.minute, t.second, t.day, t.month, t.year);
  return text;
}

// What a raw document to the printer came to: the empty string, or where it stopped.
std::string SpoolRawBytes(const std::string& printer, std::string_view bytes) {
  // The return after the switch reads this buffer, so each step other than kDone has to fill it,
  // and a new step needs a case of its own. A long printer name is cut to fit by snprintf.
  char result[2048];
  switch (platform::PrintRawDocument(printer, "My Document", bytes)) {
    case platform::RawPrintStep::kDone:
      return "";
    case platform::RawPrintStep::kOpenPrinter:
      std::snprintf(result, sizeof result, "OpenPrinter failed for: %s", printer.c_str());
      break;
    case platform::RawPrintStep::kStartDoc:
      // The error name is read directly after the failed call, before another platform call can
      // replace the last error.
      std::snprintf(result, sizeof result, "StartDocPrinter failed for %s because %s", printer.c_str(), LastErrorName());
      break;
    case platform::RawPrintStep::kWrite:
      std::snprintf(result, sizeof result, "WritePrinter failed for %s because %s", printer.c_str(), LastErrorName());
      break;
  }
  return result;
}

// Sets printing fields of the current window, under the display lock that printing reads
// them under.
void SetPrintFields(std::initializer_list<std::pair<int32_t OWindow::*, int32_t>> fields) {
  OWindow* w = DrawingWindow();
  // Held until the function returns, so fields passed in one call change together for anyone
  // reading under the same lock.
  DisplayLock lock(w);
  for (const auto& [field, value] : fields) w->*field = value;
}

}  // namespace

// The level does not select printers. Each level gives the same entries (name, server, attributes,
// port) and only decides which texts are left empty.
RV EnumPrintersNode(Operand* operand, Operand*) {
  int32_t level = IntegerArgument(operand, "enumprinters requires ref");
  if (level != 2 && level != 4 && level != 5) ArgumentError(operand, "enumprinters requires ref of value 2, 4, or 5");
  RV printers = Protect(MakeTuple());
  for (const platform::PrinterEntry& p : platform::PrinterEntries()) {
    RV entry = Protect(MakeTuple());
    AppendValue(entry, MakeString(p.name.c_str()));
    // Level 5 leaves out the server and level 4 the port further down; level 2 gives both.
    AppendValue(entry, MakeString(level == 5 ? "" : p.server.c_str()));
    AppendValue(entry, MakeInteger(static_cast<int32_t>(p.attributes)));
    AppendValue(entry, MakeString(level == 4 ? "" : p.port.c_str()));
    // The entry gives up its own protection just as it goes into the outer tuple, which is still
    // protected.
    AppendValue(printers, Unprotect1(entry));
  }
  return Unprotect1(printers);
}

// The operand is evaluated though its value is not used, so whatever evaluating it does still
// happens. A name longer than kLongestPrinterName is cut without notice.
RV GetDefaultPrinterNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return MakeString(platform::DefaultPrinterName().substr(0, kLongestPrinterName).c_str());
}

// Answers with the empty string for success, else the name of the last error. The name is passed
// as a C string, so it ends at its first zero byte.
RV SetDefaultPrinterNode(Operand* operand, Operand*) {
  auto printer = Argument<STRING_RV>(operand, "setdefaultprinter");
  return MakeString(platform::SetDefaultPrinter(printer.data()) ? "" : LastErrorName());
}

RV GetPrinterNamesNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return StringsTuple(platform::EnumPrinters());
}

RV GetPrinterDocumentsNode(Operand* operand, Operand*) {
  std::string printer = StringArgument(operand, "getprinterdocuments requires string rv");
  RV jobs = Protect(MakeTuple());
  // A queue that cannot be read gives an empty tuple, just like a queue without jobs. value_or
  // returns a vector of its own, which the loop keeps alive while it runs.
  for (const platform::PrintJob& job : platform::PrinterJobs(printer).value_or(std::vector<platform::PrintJob>{})) {
    RV entry = Protect(MakeTuple());
    AppendValue(entry, MakeInteger(job.id));
    AppendValue(entry, MakeString(job.document.c_str()));
    AppendValue(entry, MakeString(JobStatusName(job.status)));
    AppendValue(entry, MakeString(SubmittedText(job.submitted).c_str()));
    AppendValue(jobs, Unprotect1(entry));
  }
  return Unprotect1(jobs);
}

// Every byte of the data goes, zero bytes included.
RV RawPrintNode(Operand* operand, Operand*) {
  // The two strings are passed on differently: the printer name as a C string that ends at a zero
  // byte, the data as a view with its full length.
  auto [arguments, printer, data] = Arguments<STRING_RV, STRING_RV>(operand, "rawprint");
  return MakeString(SpoolRawBytes(printer.data(), data).c_str());
}

// The window's Print command on the printer (empty: the window's own choice) for the pages;
// the printer is the window's only while the command runs.
RV PrintNode(Operand* operand, Operand*) {
  // A string prints all pages on that printer. A 3-tuple adds the first and last page: ("", 2, 4)
  // prints pages 2 to 4 on the window's own choice of printer. The page numbers are passed on
  // unchecked.
  RV value = EvalOperand(operand);
  std::string printer;
  int32_t first = 1, last = kLastPageOfAll;
  if (value->type == STRING_RV) {
    printer = StringOf(value);
  } else if (value->type == TUPLE_RV && TupleOrder(value) == 3) {
    if (!Shaped(value, {{STRING_RV, REF_RV, REF_RV}})) ArgumentError(operand, "print requires 3-tuple of (string, ref, ref)");
    printer = StringOf(ElementValue(value, 0));
    first = IntegerOf(ElementValue(value, 1));
    last = IntegerOf(ElementValue(value, 2));
  } else {
    // Any other value, a tuple of another order included, prints nothing and is no error; only a
    // 3-tuple with wrong element types is one.
    return UnitValue;
  }
  OWindow* w = DrawingWindow();
  if (!printer.empty()) w->printer_name = printer;
  w->first_page = first;
  w->last_page = last;
  // SendMessage returns after the window's handler has run, so the printer name set above is still
  // there for the command. A posted message would be handled after the name is cleared below.
  if (w->hwnd) platform::SendMessage(w->hwnd, platform::WM_COMMAND, kPrintCommand, 0);
  // Only the name is cleared; the page range stays in the window until the next print sets it.
  w->printer_name.clear();
  return UnitValue;
}

RV PrinterMarginNode(Operand* operand, Operand*) {
  auto [arguments, x, y] = Arguments<REF_RV, REF_RV>(operand, "printermargin");
  // Both margins go in one call, and so under one lock, so that printing cannot pick up a new x
  // with an old y.
  SetPrintFields({{&OWindow::printer_margin_x, x}, {&OWindow::printer_margin_y, y}});
  return UnitValue;
}

RV DuplexNode(Operand* operand, Operand*) {
  // The argument is evaluated and checked before SetPrintFields is entered, so no script code runs
  // while the display lock is held.
  SetPrintFields({{&OWindow::duplex, Argument<REF_RV>(operand, "duplex")}});
  return UnitValue;
}

RV PrinterTrayNode(Operand* operand, Operand*) {
  SetPrintFields({{&OWindow::paper_tray, Argument<REF_RV>(operand, "printertray")}});
  return UnitValue;
}

// Ties each script keyword to the function that evaluates it. The fax, device capability and print
// aspect functions are declared in other headers and only registered here.
const BuiltinBinding kPrinterBuiltins[] = {
    {"devicecapabilities", DeviceCapabilitiesNode},
    {"duplex", DuplexNode},
    {"enumprinters", EnumPrintersNode},
    {"faxdocument", FaxDocumentNode},
    {"faxprinter", FaxPrinterNode},
    {"getdefaultprinter", GetDefaultPrinterNode},
    {"getfaxdocuments", GetFaxDocumentsNode},
    {"getprinterdocuments", GetPrinterDocumentsNode},
    {"getprinternames", GetPrinterNamesNode},
    {"print", PrintNode},
    {"printaspect", PrintAspectNode},
    {"printermargin", PrinterMarginNode},
    {"printertray", PrinterTrayNode},
    {"rawprint", RawPrintNode},
    {"setdefaultprinter", SetDefaultPrinterNode},
    {"setfaxdocument", SetFaxDocumentNode},
};
// Constructed during static initialisation; the table stands above it in the same file and is
// therefore ready when the constructor takes it.
BuiltinModule PrinterBuiltinModule(kPrinterBuiltins);
