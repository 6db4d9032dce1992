// Moving and widening what the user looks at: a set of doodle ids seen through a set of layers.
// Each operation rewrites the caller's two sets in place; only moveSelectionIn changes the graph.
#ifndef WUMBIX_CORE_NAVIGATION_H_
#define WUMBIX_CORE_NAVIGATION_H_

#include <string>
#include <unordered_set>

#include "core/mpg.h"
#include "core/types.h"

using IdSet = std::unordered_set<std::string>;

// Adds the neighbours of every doodle but "origin" in every layer of the graph whose name is not
// hidden, and adds to layers each layer in which a neighbour was found. Doodles added by the call
// are not explored by it. OK.
ResultCode exploreSelection(const Wumbix::Mpg& graph, IdSet& doodles, IdSet& layers);

// Adds the neighbours of every doodle in the given layers; the layers stay as they are. OK.
ResultCode growSelection(const Wumbix::Mpg& graph, IdSet& doodles, const IdSet& layers);

// One nesting level up: doodles become the layers that hold them, layers the layers that hold
// their layer doodles. OK.
ResultCode moveSelectionOut(const Wumbix::Mpg& graph, IdSet& doodles, IdSet& layers);

// One nesting level down: layers becomes targets and doodles the members of the target layers.
// A target that is no layer yet is created (createLayer), so it starts empty. OK.
ResultCode moveSelectionIn(Wumbix::Mpg& graph, NodeCache& nodeCache, IdSet& doodles, IdSet& layers,
                           const IdSet& targets);

// Enters every doodle of the set that is a layer, through its entry doodles: those linked to
// "origin" inside it, else those linked to the layer doodle inside it, else all its members.
// When some layer gave entry doodles, doodles becomes them all and layers gains the entered
// layers; otherwise nothing changes. OK.
ResultCode subsploreSelection(const Wumbix::Mpg& graph, IdSet& doodles, IdSet& layers);

// Not built yet: NOT_IMPLEMENTED, changing nothing.
ResultCode shrinkSelection(const Wumbix::Mpg& graph, IdSet& doodles, IdSet& layers);

// The names become the layer set and the name set the members of those layers. OK.
ResultCode doodlesOfLayers(const Wumbix::Mpg& graph, IdSet& names, IdSet& layers);

#endif  // WUMBIX_CORE_NAVIGATION_H_
