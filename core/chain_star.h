// Linking doodles in a line or around a centre, making abstract doodles of unknown names.
#ifndef WUMBIX_CORE_CHAIN_STAR_H_
#define WUMBIX_CORE_CHAIN_STAR_H_

#include <string>
#include <unordered_set>
#include <vector>

#include "core/mpg.h"
#include "core/types.h"

// Links each name to the one after it in layer. Unknown names get abstract records that are linked
// to nothing else; an empty name is skipped and breaks the line. BAD_LAYER for a missing layer and
// INVALID_ARGUMENT for an unknown name that isAcceptableName refuses, both changing nothing.
ResultCode chainDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                        const std::vector<std::string>& names, const std::string& layer);

// Links center to each of others in layer, making abstract records for unknown ids; empty ids
// among others are skipped. Refuses as chainDoodles does.
ResultCode starDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& center,
                       const std::unordered_set<std::string>& others, const std::string& layer);

// As chainDoodles over names in the set's order, but each link goes into the layer named after its
// first end; links into a layer that does not exist are not made. OK.
ResultCode chainIntoPreviousLayers(Wumbix::Mpg& graph, NodeCache& nodeCache,
                                   const std::unordered_set<std::string>& names);

// As chainIntoPreviousLayers, but each link goes into the layer named after its second end.
ResultCode chainIntoOwnLayers(Wumbix::Mpg& graph, NodeCache& nodeCache,
                              const std::unordered_set<std::string>& names);

// As starDoodles, with every link in the layer named after the centre when it exists. OK.
ResultCode starIntoCenterLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& center,
                               const std::unordered_set<std::string>& others);

#endif  // WUMBIX_CORE_CHAIN_STAR_H_
