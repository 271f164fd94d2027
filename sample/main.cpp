// makesample: writes the sample company into a new database folder through the database
// file layer, with its manifest of known figures, its web folder and the client's files.
//   makesample [--size 1x|10x|100x|1000x] FOLDER
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "common/dbfiles/database.h"
#include "common/dbfailure.h"
#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "sample/clientfiles.h"
#include "sample/company.h"
#include "sample/webfolder.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: makesample [--size 1x|10x|100x|1000x] FOLDER\n");
  return 2;
}

int ScaleOf(const std::string& word) {
  for (int scale : {1, 10, 100, 1000}) {
    if (word == std::to_string(scale) + "x") return scale;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  EndOnDatabaseFailures();
  int scale = 1;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc) {
      scale = ScaleOf(argv[++i]);
      if (scale == 0) return Usage();
    } else if (folder.empty() && arg[0] != '-') {
      folder = arg;
    } else {
      return Usage();
    }
  }
  if (folder.empty()) return Usage();

  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "makesample: cannot make folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  if (!CreateDatabase(folder, dbfiles::Variant::Acc)) {
    std::fprintf(stderr, "makesample: cannot make a new database in %s (%s); is there one already?\n",
                 folder.c_str(), ErrorName(static_cast<int32_t>(platform::GetLastError())));
    return 1;
  }
  Database db;
  const std::string opened = OpenDatabase(db, folder);
  if (!opened.empty()) {
    std::fprintf(stderr, "makesample: %s\n", opened.c_str());
    return 1;
  }

  // The whole company goes in as one change: the set is new and no other program has it
  // yet, so one hold of the lock and one journal serve every record, and a run cut short
  // leaves the empty set, never part of a company.
  Manifest manifest;
  {
    DatabaseChange change(db);
    MakeHarbourJoinery(scale, [&db](const std::string& entity, SampleRecord& record) {
      std::memcpy(record.bytes().data() + dbfiles::kKeyOffset, entity.data(), 4);
      AppendInChange(db, record.bytes().data(), record.definition().size);
    }, manifest);
    change.Commit();
  }
  CloseDatabase(db);

  for (const std::string& failure : {WriteWebFolder(folder), WriteClientFiles(folder)}) {
    if (!failure.empty()) {
      std::fprintf(stderr, "makesample: %s\n", failure.c_str());
      return 1;
    }
  }

  const std::string manifestPath = folder + "/manifest.txt";
  std::ofstream(manifestPath) << manifest.Text(scale);
  long total = 0;
  for (const auto& [name, count] : manifest.counts) total += count;
  std::printf("Harbour Joinery Pty Ltd (%dx) in %s: %ld records\n", scale, folder.c_str(), total);
  for (const auto& [name, count] : manifest.counts) std::printf("  %-22s %ld\n", name.c_str(), count);
  std::printf("manifest: %s\n", manifestPath.c_str());
  return 0;
}
