// qfmdump: reads a form file from the action server as the client does (through QfmCache
// in the current folder) and prints, for developers and tests, the status text of each
// file it opens and either every token (--tokens: code, text, value, line) or the compiled
// form: what the compile reports to its caller, then every identifier with its statement
// trees. Errors end it as they end the client.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/tdp.h"
#include "platform/window/window.h"
#include "tarvowin/qfm/compile.h"
#include "tarvowin/qfm/grammar.hpp"
#include "tarvowin/qfm/identifiers.h"
#include "tarvowin/qfm/lexer.h"
#include "tarvowin/qfm/qfmdump/formdump.h"
#include "tarvowin/qfm/source.h"
#include "tarvowin/qfm/viewreports.h"

namespace {

using Token = yy::QfmParser::token;

constexpr uint32_t kStatusText = 1129;

// The frame stands in for the client's: it prints the status texts the reader sends.
platform::LRESULT FrameProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                            platform::LPARAM lParam) {
  if (message == kStatusText) {
    std::printf("status: %s\n", reinterpret_cast<const char*>(lParam));
    return 0;
  }
  return platform::DefWindowProc(window, message, wParam, lParam);
}

void MakeView() {
  platform::RegisterClass({"QfmDumpFrame", FrameProc, 0});
  platform::RegisterClass({"QfmDumpView", platform::DefWindowProc, 0});
  platform::HWND frame = platform::CreateWindowEx(0, "QfmDumpFrame", "qfmdump", 0, 0, 0, 100, 100, 0, 0, nullptr);
  platform::HWND view = platform::CreateWindowEx(0, "QfmDumpView", "", platform::WS_CHILD, 0, 0, 100, 100, frame,
                                                 1001, nullptr);
  SetViewWindow(view);
}

// The token text with control characters shown as \xHH.
std::string Printable(const char* text) {
  std::string shown;
  for (const char* c = text; *c != '\0'; c++) {
    if (static_cast<unsigned char>(*c) < ' ') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(*c));
      shown += escape;
    } else {
      shown += *c;
    }
  }
  return shown;
}

bool CarriesText(int token) {
  return token == Token::IDENTIFIER || token == Token::INTEGER || token == Token::REAL || token == Token::STRING;
}

void DumpTokens(const char* form) {
  BeginFormSource(form);
  for (int token = QfmLex(); token > 0; token = QfmLex()) {
    bool number = token == Token::INTEGER || token == Token::REAL;
    std::printf("%d \"%s\" %d %d\n", token, CarriesText(token) ? Printable(QfmTokenText()).c_str() : "",
                number ? QfmIntegerValue() : 0, QfmLine());
  }
}

void ReportDefinition(const char* what, const QfmIdentifier* identifier) {
  std::printf("%s %s state %d\n", what, std::string(IdentifierName(identifier)).c_str(), identifier->state);
}

void DumpCompiledForm(const char* form) {
  FormListeners listeners;
  listeners.documentScripts = [] { std::printf("document scripts\n"); };
  listeners.document = [](const QfmIdentifier* document) { ReportDefinition("document", document); };
  listeners.record = [](const QfmIdentifier* record) { ReportDefinition("record", record); };
  SetFormListeners(listeners);
  CompileForm(form);
  std::printf("accepted\n");
  DumpForm(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool tokens = argc == 5 && std::strcmp(argv[1], "--tokens") == 0;
  if (argc != 4 && !tokens) {
    std::fprintf(stderr, "usage: qfmdump [--tokens] HOST PORT FORM\n");
    return 2;
  }
  char** args = argv + (tokens ? 2 : 1);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  MakeView();
  TdpConnect(ViewWindow(), args[0], std::atoi(args[1]), 0, 1);
  if (tokens) {
    DumpTokens(args[2]);
  } else {
    DumpCompiledForm(args[2]);
  }
  return 0;
}
