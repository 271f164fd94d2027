// Hands a message to the desktop's mail client through xdg-email, which opens its compose
// window filled in: the user sends the message, so a quiet send is not possible and acts as
// one with the window. xdg-email takes addresses only, so recipient names are left out.
// The program is started with one word per argument, never through a shell; an address
// that begins with "-" is left out so that it cannot read as an option.
#include "zov/builtins/mail_handoff.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/paths/paths.h"
#include "platform/processes/commandline.h"
#include "platform/processes/process.h"
#include "zov/core/arguments.h"
#include "zov/core/execerror.h"

namespace {

constexpr int32_t kMaxRecipients = 10000;
constexpr int32_t kMaxAttachments = 1000;
constexpr int32_t kNoMailClient = -1;

// xdg-email's word before an address of each recipient class (to, copy, blind copy); the
// "to" addresses go last, without a word of their own.
const char* RecipientOption(int32_t recipientClass) {
  switch (recipientClass) {
    case 1: return "";
    case 2: return "--cc";
    case 3: return "--bcc";
    default: return nullptr;
  }
}

// A script text up to its first NUL, as the mail client takes it (UTF-8).
std::string ClientText(std::string_view text) { return platform::Cp1252ToUtf8(text.substr(0, text.find('\0'))); }

[[noreturn]] void InvalidArguments(Operand* operand) {
  ExecError("%s line %d, mapisend invalid args", operand->file, operand->line);
}

// The words for the recipient triples (name, address, class); "to" addresses into *to.
void AddRecipients(Operand* operand, RV recipients, std::vector<std::string>* words, std::vector<std::string>* to) {
  for (int32_t i = 0; i < TupleOrder(recipients) && i < kMaxRecipients; i++) {
    RV recipient = ElementValue(recipients, i);
    if (recipient->type != TUPLE_RV) InvalidArguments(operand);
    if (AsTuple(recipient)->order != 3)
      ExecError("%s line %d, mapisend expects tupel of triples as 3rd arg", operand->file, operand->line);
    RV name = ElementValue(recipient, 0), address = ElementValue(recipient, 1);
    RV recipientClass = ElementValue(recipient, 2);
    if (name->type != STRING_RV || address->type != STRING_RV || recipientClass->type != REF_RV)
      InvalidArguments(operand);
    std::string text = ClientText(Unpack<STRING_RV>(address));
    const char* option = RecipientOption(Unpack<REF_RV>(recipientClass));
    if (!option || text.empty() || text.starts_with('-')) continue;
    if (*option == '\0') {
      to->push_back(text);
    } else {
      words->push_back(option);
      words->push_back(text);
    }
  }
}

// "--attach" and the Linux path of each attachment that is a string the path mapper maps.
void AddAttachments(RV attachments, std::vector<std::string>* words) {
  for (int32_t i = 0; i < TupleOrder(attachments) && i < kMaxAttachments; i++) {
    RV attachment = ElementValue(attachments, i);
    if (attachment->type != STRING_RV) continue;
    std::optional<std::string> path = platform::MapPath(Unpack<STRING_RV>(attachment).data());
    if (!path || path->empty()) continue;
    words->push_back("--attach");
    words->push_back(std::filesystem::absolute(*path).string());
  }
}

}  // namespace

RV MapiSendNode(Operand* operand, Operand*) {
  auto [arguments, subject, text, recipients, attachments, quiet] =
      Arguments<STRING_RV, STRING_RV, TUPLE_RV, TUPLE_RV, REF_RV>(operand, "mapisend");
  std::vector<std::string> words = {"xdg-email"}, to;
  for (auto [option, value] : {std::pair{"--subject", subject}, {"--body", text}}) {
    if (value.empty()) continue;
    words.push_back(option);
    words.push_back(ClientText(value));
  }
  AddRecipients(operand, recipients, &words, &to);
  AddAttachments(attachments, &words);
  words.insert(words.end(), to.begin(), to.end());

  std::optional<std::string> program = platform::FindOnPath("xdg-email");
  if (!program) return MakeInteger(kNoMailClient);
  words[0] = *program;
  platform::ProcessStart start;
  start.command_line = platform::JoinCommandLine(words);
  return MakeInteger(platform::Process::Start(start) ? 0 : kNoMailClient);
}
