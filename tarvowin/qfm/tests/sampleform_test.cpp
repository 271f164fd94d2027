// The sample company's form file, compiled as the client compiles it: the dump of
// tarvo.qfm with its record include is the golden one, and every record of the record
// definitions has its declared size in the form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "sample/recorddefs.h"
#include "tarvowin/qfm/tests/formserver.h"

namespace {

// The dump without the status texts, which carry the download times.
std::string WithoutStatusTexts(const std::string& dump) {
  std::istringstream in(dump);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("status: ", 0) != 0) kept += line + "\n";
  return kept;
}

std::string GoldenPath() {
  const char* source = std::getenv("TARVO_SOURCE");
  return std::string(source != nullptr ? source : ".") + "/tarvowin/qfm/tests/golden/sampleform.dump";
}

class SampleFormTest : public FormServerTest {};

TEST_F(SampleFormTest, TheSampleFormCompilesToItsGoldenDump) {
  const DumpRun run = forms_->Dump(forms_->NewClientFolder(), {}, "tarvo.qfm");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string dump = WithoutStatusTexts(run.out);
  // TARVO_UPDATE_GOLDEN=1 writes the dump as the new golden file, to be read and committed.
  if (std::getenv("TARVO_UPDATE_GOLDEN") != nullptr) std::ofstream(GoldenPath(), std::ios::binary) << dump;
  std::ifstream golden(GoldenPath(), std::ios::binary);
  ASSERT_TRUE(golden.good()) << GoldenPath();
  EXPECT_EQ(dump, std::string(std::istreambuf_iterator<char>(golden), std::istreambuf_iterator<char>()));

  for (const RecordDef& record : RecordDefinitions()) {
    const std::string line = "t_rec " + record.name + " size " + std::to_string(record.size) + " ";
    EXPECT_NE(dump.find("\n" + line), std::string::npos) << line;
  }
}

}  // namespace
