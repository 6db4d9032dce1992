// The two derived layers: "base" mirrors the directory tree, "meta" links the top-level layers.
#ifndef WUMBIX_CORE_BASE_META_REBUILD_H_
#define WUMBIX_CORE_BASE_META_REBUILD_H_

#include <filesystem>
#include <string>

#include "core/mpg.h"
#include "core/tree_walk.h"
#include "core/types.h"

// Rebuilds "base" from a walk of dir (absolute): every non-hidden entry linked to its parent
// directory's name or to "origin", directories without a record given abstract ones, and abstract
// records not yet in "base" hung under baseParentOf. Always OK.
ResultCode rebuildBaseLayer(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::filesystem::path& dir);

// The same from entries already walked (as walkWorkingTree lists them), so that a refresh walks
// the tree once.
ResultCode rebuildBaseLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const TreeListing& listing);

// The same, consuming the listing: its memory is given back as the entries are hung, before the
// layer has grown to its full size.
ResultCode rebuildBaseLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, TreeListing&& listing);

// The doodle id under which an abstract doodle hangs in "base": the neighbour shared by the most
// user layers (at least two), else the layer where it has most neighbours, else "origin".
std::string baseParentOf(const Wumbix::Mpg& graph, const std::string& id);

// Rebuilds "meta": one top-level layer -> a copy of its links; several -> a star from "meta".
// FAILED, "meta" unchanged, when there is no top-level layer.
ResultCode rebuildMetaLayer(Wumbix::Mpg& graph);

// Removes every layer but "base" and "meta" that has no member. Always OK.
ResultCode dropEmptyLayers(Wumbix::Mpg& graph);

#endif  // WUMBIX_CORE_BASE_META_REBUILD_H_
