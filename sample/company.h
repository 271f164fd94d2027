// The sample company, Harbour Joinery Pty Ltd: every record it holds, made from fixed
// lists and a fixed-seed generator, so that the same scale always gives the same bytes,
// and the figures it knows from its own input (the manifest).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "sample/samplerecord.h"

// Receives each record with the entity (group and company codes) it belongs to.
using RecordSink = std::function<void(const std::string& entity, SampleRecord& record)>;

struct Manifest {
  std::map<std::string, long> counts;            // record name -> records written
  std::map<std::string, int64_t> balances;       // "LEDGER ACCOUNT" -> cents up to 202103
  std::map<std::string, int64_t> stock;          // product code -> units on hand
  std::string Text(int scale) const;
};

// Writes the company at the scale (1, 10, 100 or 1000 times the records) to the sink and
// fills the manifest.
void MakeHarbourJoinery(int scale, const RecordSink& sink, Manifest& manifest);
