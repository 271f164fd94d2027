// The project's libraries link one way: the link graph that cmake --graphviz writes for a
// fresh configure of the source has no cycle.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LinkGraph {
  std::map<std::string, std::string> names;               // node id: target name
  std::map<std::string, std::vector<std::string>> links;  // node id: the node ids it links
};

// The targets and links of a graph as cmake writes it; the legend's nodes are left out.
LinkGraph ReadGraph(std::istream& dot) {
  static const std::regex kNode(R"re(^\s*"(node\d+)" \[ label = "([^"]*)")re");
  static const std::regex kLink(R"re(^\s*"(node\d+)" -> "(node\d+)")re");
  LinkGraph graph;
  std::smatch match;
  for (std::string line; std::getline(dot, line);) {
    if (std::regex_search(line, match, kNode)) graph.names[match[1]] = match[2];
    else if (std::regex_search(line, match, kLink)) graph.links[match[1]].push_back(match[2]);
  }
  return graph;
}

// A cycle of links as "a -> b -> a", or "" when the graph has none.
std::string FindCycle(const LinkGraph& graph) {
  enum State { kUnseen, kOnPath, kDone };
  std::map<std::string, State> states;
  std::vector<std::string> path;
  std::function<std::string(const std::string&)> visit = [&](const std::string& node) -> std::string {
    states[node] = kOnPath;
    path.push_back(node);
    auto found = graph.links.find(node);
    if (found != graph.links.end()) {
      for (const std::string& next : found->second) {
        if (states[next] == kOnPath) {
          std::string cycle;
          for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
            cycle += graph.names.at(*at) + " -> ";
          return cycle + graph.names.at(next);
        }
        if (states[next] == kUnseen) {
          if (std::string cycle = visit(next); !cycle.empty()) return cycle;
        }
      }
    }
    path.pop_back();
    states[node] = kDone;
    return "";
  };
  for (const auto& [node, name] : graph.names) {
    if (states[node] != kUnseen) continue;
    if (std::string cycle = visit(node); !cycle.empty()) return cycle;
  }
  return "";
}

// A graph in cmake's form of the targets a, b and c and the links given as pairs ("ab bc").
LinkGraph SmallGraph(const std::string& links) {
  auto node = [](char name) { return "\"node" + std::to_string(name - 'a') + "\""; };
  std::ostringstream dot;
  for (char name : {'a', 'b', 'c'}) dot << "    " << node(name) << " [ label = \"" << name << "\", shape = octagon ];\n";
  std::istringstream pairs(links);
  for (std::string pair; pairs >> pair;)
    dot << "    " << node(pair[0]) << " -> " << node(pair[1]) << "  // " << pair[0] << " -> " << pair[1] << "\n";
  std::istringstream in(dot.str());
  return ReadGraph(in);
}

TEST(LibraryGraph, CyclesAreFoundInSmallGraphs) {
  struct Case {
    const char* links;
    const char* cycle;
  };
  const Case cases[] = {
      {"ab bc ac", ""},
      {"ab ba", "a -> b -> a"},
      {"aa", "a -> a"},
      {"ab bc cb", "b -> c -> b"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindCycle(SmallGraph(c.links)), c.cycle) << c.links;
}

TEST(LibraryGraph, TheProjectsLibrariesHaveNoCycle) {
  char pattern[] = "/tmp/tarvo_graph_XXXXXX";
  fs::path folder = mkdtemp(pattern);
  fs::path dot = folder / "graph" / "libraries.dot";
  fs::create_directories(dot.parent_path());
  std::string command = std::string("\"") + TARVO_CMAKE + "\" -S \"" + getenv("TARVO_SOURCE") + "\" -B \"" +
                        (folder / "build").string() + "\" -G \"" + TARVO_CMAKE_GENERATOR +
                        "\" -DTARVO_TESTS=OFF --graphviz=\"" + dot.string() + "\" > \"" +
                        (folder / "configure.log").string() + "\" 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(folder / "configure.log").rdbuf();
  std::ifstream in(dot);
  LinkGraph graph = ReadGraph(in);
  fs::remove_all(folder);
  std::vector<std::string> names;
  for (const auto& [node, name] : graph.names) names.push_back(name);
  for (const char* library : {"platform_base", "common_zov", "zov_core", "zov_builtins"})
    EXPECT_NE(std::find(names.begin(), names.end(), library), names.end()) << library << " is not in the graph";
  EXPECT_EQ(FindCycle(graph), "");
}

}  // namespace
