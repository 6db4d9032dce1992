// Creating and dissolving whole layers, with their layer doodles' records.
#ifndef WUMBIX_CORE_LAYER_OPS_H_
#define WUMBIX_CORE_LAYER_OPS_H_

#include <string>
#include <unordered_set>

#include "core/mpg.h"
#include "core/types.h"

// Adds an empty layer, marks (or makes) its doodle's record, rebuilds "meta". FAILED when the
// layer exists, INVALID_ARGUMENT for a name that isAcceptableName refuses; both change nothing.
ResultCode createLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& name);

// Removes a layer, clears its record's flag, takes an abstract top-level layer doodle out of the
// graph and hangs members left without links under "origin". A name without a record only loses
// its layer. FAILED, changing nothing, for "base" and "meta", which every refresh rebuilds; FAILED
// too when an orphan can't be hung because "base" is missing.
ResultCode dissolveLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& name);

// dissolveLayer for each name; always OK.
ResultCode dissolveLayers(Wumbix::Mpg& graph, NodeCache& nodeCache,
                          const std::unordered_set<std::string>& names);

// out := every layer that holds one of ids.
ResultCode layersOfDoodles(const Wumbix::Mpg& graph, const std::unordered_set<std::string>& ids,
                           std::unordered_set<std::string>& out);

#endif  // WUMBIX_CORE_LAYER_OPS_H_
