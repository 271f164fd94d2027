// Reading printed jobs back in tests: a command's output, pdfinfo's fields, a page's text
// and a whole text file.
#pragma once
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// pdfinfo's value of a field ("Pages", "Page size").
inline std::string PdfInfo(const std::string& pdf, const std::string& field) {
  std::istringstream lines(CommandOutput("pdfinfo '" + pdf + "'"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(field + ":", 0) == 0) return line.substr(line.find_first_not_of(' ', field.size() + 1));
  return "";
}

// The text of one page (from 1).
inline std::string PdfPageText(const std::string& pdf, int page) {
  std::string p = std::to_string(page);
  return CommandOutput("pdftotext -layout -f " + p + " -l " + p + " '" + pdf + "' -");
}

// The sidecar or job file beside a job's PDF.
inline std::string JobFileOf(const std::string& pdf) { return ReadText(pdf.substr(0, pdf.size() - 4) + ".json"); }
