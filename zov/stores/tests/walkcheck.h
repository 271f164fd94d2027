// Shared pieces of the tree tests: a walk collected into key/value pairs, random input
// with duplicates, and the expected walks (the input stably sorted in a tree's key order,
// and its reverse).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename Value>
using Pairs = std::vector<std::pair<std::string, Value>>;

// Every entry of a tree's walk from one key to another, forward or backward.
template <typename Tree, typename Value>
Pairs<Value> Walk(Tree& tree, bool forward, std::string_view from, std::string_view to) {
  Pairs<Value> out;
  auto visit = [&](std::string_view key, Value value) {
    out.emplace_back(std::string(key), value);
    return true;
  };
  if (forward) {
    tree.WalkForward(from, to, visit);
  } else {
    tree.WalkBackward(from, to, visit);
  }
  return out;
}

// Entries of the big walk tests; ZOV_STORES_WALK_ENTRIES overrides it when profiling.
inline size_t WalkEntries() {
  const char* given = getenv("ZOV_STORES_WALK_ENTRIES");
  return given ? std::stoul(given) : 200000;
}

// count entries over count / 4 distinct keys of 1 to max_length bytes, some holding zero and
// high bytes; the values are 1, 2, 3 ... times scale, so that each entry is unique.
template <typename Value>
Pairs<Value> RandomPairs(size_t count, size_t max_length, Value scale, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> length(1, max_length);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::string> pool(count / 4 + 1);
  for (std::string& key : pool) {
    size_t n = length(random);
    for (size_t i = 0; i < n; ++i) {
      key += static_cast<char>(i == 0 ? 'a' + byte(random) % 26 : byte(random));
    }
  }
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  Pairs<Value> pairs;
  for (size_t i = 0; i < count; ++i) {
    pairs.emplace_back(pool[pick(random)], static_cast<Value>(i + 1) * scale);
  }
  return pairs;
}

template <typename Value, typename Compare>
Pairs<Value> StableSorted(Pairs<Value> pairs, Compare compare) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [&](const auto& a, const auto& b) { return compare(a.first, b.first) < 0; });
  return pairs;
}

template <typename Value>
Pairs<Value> Reversed(Pairs<Value> pairs) {
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

// Splits the input at random into the entries to delete (shuffled) and those kept.
template <typename Value>
void SplitHalf(const Pairs<Value>& input, uint32_t seed, Pairs<Value>& doomed, Pairs<Value>& kept) {
  std::mt19937 random(seed);
  for (const auto& pair : input) (random() % 2 ? doomed : kept).push_back(pair);
  std::shuffle(doomed.begin(), doomed.end(), random);
}
