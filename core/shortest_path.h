// The shortest chain of links between two doodles inside a set of layers.
#ifndef WUMBIX_CORE_SHORTEST_PATH_H_
#define WUMBIX_CORE_SHORTEST_PATH_H_

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/mpg.h"
#include "core/types.h"

// Searches from start to target over the links of the given layers only, every link one step.
// OK with path holding the doodles after start up to target (nothing for start == target);
// NO_PATH, leaving path as it was, when target can't be reached. nodeCache and unused are not
// looked at; start and target need not exist.
ResultCode findShortestPath(const Wumbix::Mpg& graph, const NodeCache& nodeCache,
                            const std::unordered_set<std::string>& layers, std::string start,
                            std::string target, std::vector<std::string>& path,
                            std::vector<std::string>& unused);

// Inserts in front of path the doodles from start's successor to target, walking parents back
// from target. Every doodle on that walk but start must have a parent.
void buildPathFromParents(const std::string& start, const std::string& target,
                          const std::unordered_map<std::string, std::string>& parents,
                          std::vector<std::string>& path);

#endif  // WUMBIX_CORE_SHORTEST_PATH_H_
