// The builtin registry: the core's own builtins, the tables modules register, and the
// "not available" routine of every keyword that no module registers.
#include "zov/core/builtinregistry.h"

#include <array>
#include <unordered_map>
#include <utility>

#include "zov/core/datebuiltins.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/keywords.h"

namespace {

const BuiltinBinding kCoreBuiltins[] = {
    {"gettype", GetTypeNode},
    {"lv", LvNode},
    {"sort", SortNode},
    {"debug", DebugNode},
    {"date", DateNode},
    {"time", TimeNode},
    {"today", TodayNode},
    {"clock", ClockNode},
    {"milliseconds", MillisecondsNode},
    {"systemtime", SystemTimeNode},
    {"localtime", LocalTimeNode},
    {"filetime", FileTimeNode},
    {"localfiletime", LocalFileTimeNode},
    {"timezone", TimeZoneNode},
    {"atodate", AtoDateNode},
    {"atodatecomp", AtoDateCompNode},
};

// The tables registered so far. Modules register while the program's static objects are
// constructed, in no set order, so the list is made when the first one registers.
std::vector<std::span<const BuiltinBinding>>& Modules() {
  static std::vector<std::span<const BuiltinBinding>> modules{kCoreBuiltins};
  return modules;
}

template <size_t index>
RV NotAvailable(Operand* operand, Operand*) {
  ExecError("%s line %d, %s is not available", operand->file, operand->line, Keywords()[index].name);
}

template <size_t... indices>
constexpr std::array<NodeFunction, kKeywordCount> NotAvailableRoutines(std::index_sequence<indices...>) {
  return {NotAvailable<indices>...};
}

constexpr std::array<NodeFunction, kKeywordCount> kNotAvailable =
    NotAvailableRoutines(std::make_index_sequence<kKeywordCount>());

// Each builtin keyword's routine, by the keyword's place in the keyword table; null for
// the other keywords. Made at the first look-up, when every module has registered.
struct RoutineTable {
  std::array<NodeFunction, kKeywordCount> routines{};

  RoutineTable() {
    std::span<const Keyword> keywords = Keywords();
    for (size_t i = 0; i < keywords.size(); i++)
      if (keywords[i].role == KeywordBuiltin) routines[i] = kNotAvailable[i];
    for (std::span<const BuiltinBinding> module : Modules()) {
      for (const BuiltinBinding& binding : module) {
        const Keyword* keyword = FindKeyword(binding.keyword);
        if (keyword && keyword->role == KeywordBuiltin) routines[keyword - keywords.data()] = binding.routine;
      }
    }
  }
};

const RoutineTable& Routines() {
  static const RoutineTable table;
  return table;
}

}  // namespace

BuiltinModule::BuiltinModule(std::span<const BuiltinBinding> bindings) { Modules().push_back(bindings); }

NodeFunction BuiltinRoutine(const char* keyword) {
  const Keyword* found = FindKeyword(keyword);
  return found ? Routines().routines[found - Keywords().data()] : nullptr;
}

const char* BuiltinKeyword(NodeFunction routine) {
  static const std::unordered_map<NodeFunction, const char*> keywords = [] {
    std::unordered_map<NodeFunction, const char*> byRoutine;
    std::span<const Keyword> table = Keywords();
    for (size_t i = 0; i < table.size(); i++)
      if (NodeFunction bound = Routines().routines[i]) byRoutine.emplace(bound, table[i].name);
    return byRoutine;
  }();
  auto found = keywords.find(routine);
  return found == keywords.end() ? nullptr : found->second;
}

std::vector<BuiltinBinding> RegisteredBuiltins() {
  std::vector<BuiltinBinding> bindings;
  for (std::span<const BuiltinBinding> module : Modules()) bindings.insert(bindings.end(), module.begin(), module.end());
  return bindings;
}
