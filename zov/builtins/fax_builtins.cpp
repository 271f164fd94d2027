// Fax builtins over the fax spool, which stands in for the fax service: the window faxes its
// own pages into a spool job (its fax service message), and the spool's jobs are what the
// local fax server holds.
#include "zov/builtins/fax_builtins.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/base/clock.h"
#include "platform/printer/fax_spool.h"
#include "platform/threads/waitable.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/window/window_printing.h"

namespace {

// The queue status words, each followed by a blank, in this order.
constexpr std::pair<uint32_t, const char*> kStatusWords[] = {
    {platform::JS_INPROGRESS, "IN PROGRESS "}, {platform::JS_DELETING, "DELETING "},
    {platform::JS_FAILED, "FAILED "},          {platform::JS_PAUSED, "PAUSED "},
    {platform::JS_NOLINE, "NOLINE "},          {platform::JS_RETRYING, "RETRYING "},
    {platform::JS_RETRIES_EXCEEDED, "RETRIES EXCEEDED "},
};

std::string StatusWords(uint32_t status) {
  std::string words;
  for (const auto& [bit, word] : kStatusWords)
    if (status & bit) words += word;
  return words;
}

const char* JobTypeName(int32_t type) {
  static constexpr const char* kNames[] = {"JT_UNKNOWN", "JT_SEND", "JT_RECEIVE", "JT_ROUTING", "JT_FAIL_RECEIVE"};
  return type >= 0 && type < static_cast<int32_t>(std::size(kNames)) ? kNames[type] : "JT_NOT_KNOWN";
}

// "hh:mm:ss dd/mm/yyyy" in this computer's time zone.
std::string LocalTimeText(int64_t seconds) {
  platform::SystemTime t = platform::LocalTimeOf(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d %02d/%02d/%4d", t.hour, t.minute, t.second, t.day, t.month, t.year);
  return text;
}

RV JobTuple(const platform::FaxJob& job) {
  RV t = Protect(MakeTuple());
  AppendValue(t, MakeInteger(job.id));
  AppendValue(t, MakeString(JobTypeName(job.type)));
  AppendValue(t, MakeString(job.document.c_str()));
  AppendValue(t, MakeString(StatusWords(job.queue_status).c_str()));
  AppendValue(t, MakeString(job.recipientName.c_str()));
  AppendValue(t, MakeString(job.recipientNumber.c_str()));
  AppendValue(t, MakeString(job.senderName.c_str()));
  AppendValue(t, MakeString(job.tsid.c_str()));
  AppendValue(t, MakeInteger(job.pages));
  AppendValue(t, MakeString(LocalTimeText(job.scheduled).c_str()));
  return Unprotect1(t);
}

}  // namespace

// (recipient name, recipient number, sender name, unused text, rotate): the window faxes
// its pages while the script waits; (1, "", the spool's job id or -1).
RV FaxDocumentNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != TUPLE_RV || TupleOrder(value) != 5) ArgumentError(operand, "faxdocument requires tuple of order 5");
  for (int32_t i = 0; i < 4; ++i) {
    if (ElementValue(value, i)->type == STRING_RV) continue;
    char message[64];
    std::snprintf(message, sizeof message, "faxdocument requires argument %d to be a string", i);
    ArgumentError(operand, message);
  }
  if (ElementValue(value, 4)->type != REF_RV) ArgumentError(operand, "faxdocument requires argument 4 to be a ref");
  static std::atomic<int32_t> faxes{0};
  platform::FaxPrintInfo info;
  info.documentName = "FaxServer " + std::to_string(++faxes);
  info.recipientName = StringOf(ElementValue(value, 0));
  info.recipientNumber = StringOf(ElementValue(value, 1));
  info.senderName = StringOf(ElementValue(value, 2));
  bool rotate = IntegerOf(ElementValue(value, 4)) != 0;
  OWindow* w = DrawingWindow();
  // One request at a time reaches the window.
  platform::WaitFor(w->ready, platform::kInfinite);
  int32_t answer = SendFaxService(w, info, rotate);
  w->ready.Release();
  RV t = Protect(MakeTuple());
  AppendValue(t, MakeInteger(1));
  AppendValue(t, MakeString(""));
  AppendValue(t, MakeInteger(answer));
  return Unprotect1(t);
}

RV SetFaxDocumentNode(Operand* operand, Operand*) {
  RV value = EvalOperand(operand);
  if (value->type != TUPLE_RV) ArgumentError(operand, "setfaxdocument requires tuple");
  if (!Shaped(value, {{REF_RV, REF_RV}})) ArgumentError(operand, "setfaxdocument requires tuple in format (ref, ref)");
  int32_t job = IntegerOf(ElementValue(value, 0)), command = IntegerOf(ElementValue(value, 1));
  return MakeString(platform::FaxSetJob(job, static_cast<uint32_t>(command)) ? "" : LastErrorName());
}

RV GetFaxDocumentsNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  std::optional<std::vector<platform::FaxJob>> jobs = platform::FaxJobs();
  if (!jobs) {
    Warning("FaxConnectFaxServer Failed, because %s", LastErrorName());
    return MakeTuple();
  }
  RV t = Protect(MakeTuple());
  for (const platform::FaxJob& job : *jobs) AppendValue(t, JobTuple(job));
  return Unprotect1(t);
}

RV FaxPrinterNode(Operand* operand, Operand*) {
  auto printer = Argument<STRING_RV>(operand, "faxprinter");
  DrawingWindow()->fax_printer = printer.data();
  return UnitValue;
}
