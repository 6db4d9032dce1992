// Copying or moving the links among a set of doodles into one target layer.
#ifndef WUMBIX_CORE_PROJECTION_H_
#define WUMBIX_CORE_PROJECTION_H_

#include <string>
#include <unordered_set>

#include "core/mpg.h"
#include "core/types.h"

// Links in layer target every pair of doodles of doodles that are linked in a layer of layers
// other than target; the source links stay. A missing target is created first (createLayer, so
// its record gains the layer flag and "meta" is rebuilt). INVALID_ARGUMENT, changing nothing, for
// a target that isAcceptableName refuses; else OK.
ResultCode projectSelection(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::unordered_set<std::string>& doodles,
                            const std::unordered_set<std::string>& layers,
                            const std::string& target);

// As projectSelection, but the links leave the source layers (unlinkDoodles, which hangs a doodle
// left without links under "origin") before they arrive in target.
ResultCode flattenSelection(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::unordered_set<std::string>& doodles,
                            const std::unordered_set<std::string>& layers,
                            const std::string& target);

#endif  // WUMBIX_CORE_PROJECTION_H_
