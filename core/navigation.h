// Moving and widening what is looked at: a set of doodles seen through a set of layers, both owned
// by the caller and rewritten in place.
#ifndef WUMBIX_CORE_NAVIGATION_H_
#define WUMBIX_CORE_NAVIGATION_H_

#include <string>
#include <unordered_set>

#include "core/mpg.h"
#include "core/types.h"

// Adds to doodles every neighbour, in each of layers, of the doodles it held on entry (doodles
// added by the call are not grown from). Missing layers and doodles contribute nothing; OK.
ResultCode growSelection(const Wumbix::Mpg& graph, std::unordered_set<std::string>& doodles,
                         const std::unordered_set<std::string>& layers);

#endif  // WUMBIX_CORE_NAVIGATION_H_
