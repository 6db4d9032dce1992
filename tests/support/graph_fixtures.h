// Small graphs, node-cache records and stable views of them for tests. Core only: nothing from
// cli/, so that the core's tests can use it.
#ifndef WUMBIX_TESTS_SUPPORT_GRAPH_FIXTURES_H_
#define WUMBIX_TESTS_SUPPORT_GRAPH_FIXTURES_H_

#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "core/mpg.h"
#include "core/types.h"

// A layer's links as ordered (member, neighbour) pairs.
using Links = std::set<std::pair<std::string, std::string>>;

// Every link of a layer from both ends, sorted, so that a one-sided link shows.
inline Links linksOf(const Wumbix::Mpg& mpg, const std::string& layer) {
  Links links;
  for (const auto& member : mpg.layerDoodles(layer)) {
    for (const auto& n : mpg.neighbours(member, layer)) links.emplace(member, n);
  }
  return links;
}

// The links of the pairs as linksOf gives them: each pair in both directions.
inline Links both(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  Links links;
  for (const auto& [a, b] : pairs) {
    links.emplace(a, b);
    links.emplace(b, a);
  }
  return links;
}

// A graph holding the given layers, all empty, added in the given order.
inline Wumbix::Mpg graphWith(std::initializer_list<std::string> layers) {
  Wumbix::Mpg mpg;
  for (const auto& layer : layers) mpg.addLayer(layer);
  return mpg;
}

// The graph of an initialised workspace after its first refresh: "base" with "base" and "meta"
// hung under "origin", and an empty "meta".
inline Wumbix::Mpg initialGraph() {
  Wumbix::Mpg graph = graphWith({BASE, META});
  graph.link(ORIGIN, BASE, BASE);
  graph.link(ORIGIN, META, BASE);
  return graph;
}

// The record of a doodle whose file (or directory) lies at path; named after its last part.
inline DoodleRecord fileRecord(const std::filesystem::path& path, bool directory = false) {
  return DoodleRecord{false, false, directory, path, path.filename().string()};
}

// The record of an abstract doodle, kept under the state directory; layer when it bears one.
inline DoodleRecord abstractRecord(const std::string& id, bool layer = false) {
  return DoodleRecord{true, layer, false, STATE_DIR / id, id};
}

// The records of a freshly initialised workspace: "origin", and "base" and "meta" as layers.
inline NodeCache initialCache() {
  NodeCache cache;
  for (const std::string& id : {ORIGIN, BASE, META}) cache[id] = abstractRecord(id, id != ORIGIN);
  return cache;
}

// A record's fields (abstract, layer, directory, path, name) in a form that compares and prints.
using RecordView = std::tuple<bool, bool, bool, std::string, std::string>;

// One record as a RecordView.
inline RecordView view(const DoodleRecord& r) {
  return {r.abstract, r.layer, r.directory, r.path.string(), r.name};
}

// The whole node cache as RecordViews, sorted by id.
inline std::map<std::string, RecordView> view(const NodeCache& cache) {
  std::map<std::string, RecordView> out;
  for (const auto& [id, r] : cache) out[id] = view(r);
  return out;
}

// A layer as member -> neighbours, both sorted.
using SortedLayer = std::map<std::string, std::set<std::string>>;
// Every layer of a graph by name, each a SortedLayer.
using SortedLayers = std::map<std::string, SortedLayer>;

// The graph's layers free of hash order; an empty layer stays as an empty entry.
inline SortedLayers ordered(const Wumbix::Mpg& graph) {
  SortedLayers result;
  for (const auto& [name, layer] : graph.layers) {
    SortedLayer& copy = result[name];
    for (const auto& [id, set] : layer) copy[id] = std::set<std::string>(set.begin(), set.end());
  }
  return result;
}

// The layers in a printable form, a line each: "[layer] id:<n><n> id:".
inline std::string print(const SortedLayers& layers) {
  std::ostringstream out;
  for (const auto& [name, layer] : layers) {
    out << "[" << name << "]";
    for (const auto& [id, set] : layer) {
      out << " " << id << ":";
      for (const auto& n : set) out << "<" << n << ">";
    }
    out << "\n";
  }
  return out.str();
}

// The whole graph printed as print does it.
inline std::string dump(const Wumbix::Mpg& graph) { return print(ordered(graph)); }

#endif  // WUMBIX_TESTS_SUPPORT_GRAPH_FIXTURES_H_
