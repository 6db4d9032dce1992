// Exchanging two doodles' files, links or names through a temporary name.
#ifndef WUMBIX_CORE_SWAPS_H_
#define WUMBIX_CORE_SWAPS_H_

#include <filesystem>
#include <string>

#include "core/mpg.h"
#include "core/types.h"

// The doodle id and file name the swaps pass through.
inline const std::string TEMP_NAME = ".wumbixtemp";

// Exchanges the names of the files of two file doodles (each keeps its directory); the records
// are not changed. No rename replaces an entry: FAILED when one is refused (an entry named
// TEMP_NAME in the way included), with the renames before it undone; also FAILED for an abstract
// doodle or a path that leaves the root, DOODLE_NOT_FOUND for an unknown id.
ResultCode swapFiles(const NodeCache& nodeCache, const std::string& a, const std::string& b,
                     const std::filesystem::path& root);

// Exchanges every link of a with those of b, layer by layer. FAILED, changing nothing, when a
// doodle named TEMP_NAME lies in the graph; else OK.
ResultCode swapLinks(Wumbix::Mpg& graph, const std::string& a, const std::string& b);

// Exchanges the ids of a and b (renameDoodle, files included). FAILED when a rename is refused,
// the renames before it undone; else OK.
ResultCode swapNames(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& a,
                     const std::string& b, const std::string& root);

#endif  // WUMBIX_CORE_SWAPS_H_
