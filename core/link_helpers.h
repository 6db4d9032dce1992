// Small shared rules over the graph and the node cache: new abstract doodles, orphans, link copies,
// hidden paths, and the steps of replace. Nothing here prints or touches the disk.
#ifndef WUMBIX_CORE_LINK_HELPERS_H_
#define WUMBIX_CORE_LINK_HELPERS_H_

#include <filesystem>
#include <string>
#include <unordered_set>

#include "core/mpg.h"
#include "core/types.h"

// Inserts an abstract record for id at STATE_DIR / id; false, changing nothing, when id is known.
bool addAbstractDoodle(NodeCache& nodeCache, const std::string& id);

// Hangs a doodle that lost its last link under "origin": in "meta" when layer is "meta" and it has
// no neighbour there, else in "base" when it has no neighbour in any layer. FAILED, changing
// nothing, when the layer it would be linked into is missing.
ResultCode attachOrphanToOrigin(Wumbix::Mpg& mpg, const std::string& doodle,
                                const std::string& layer);

// Links in layer y every link of layer x; members of x without neighbours don't enter y. Nothing
// happens when y is missing.
void copyLinksVia(Wumbix::Mpg& mpg, const std::string& x, const std::string& y);

// Copies layer x into layer y with its member x renamed y (neighbour ids unchanged). Nothing
// happens when y is missing.
void copyLayerRenamed(Wumbix::Mpg& mpg, const std::string& x, const std::string& y);

// Gives doodle y every link that doodle x has, layer by layer; x keeps its links.
void copyAllLinks(Wumbix::Mpg& mpg, const std::string& x, const std::string& y);

// True when an element of p, from the last up to but not including the root, begins with '.'.
bool isHiddenPath(const std::filesystem::path& p);

// True when the graph holds a layer other than "base" and "meta", even an empty one.
bool hasUserLayer(const Wumbix::Mpg& mpg);

// Cuts, in the layers of l, the links between the doodles of c and those of a, and among the
// doodles of c. Returns the first non-OK unlink code, else OK.
ResultCode unlinkSets(Wumbix::Mpg& mpg, const std::unordered_set<std::string>& a,
                      const std::unordered_set<std::string>& l,
                      const std::unordered_set<std::string>& c);

// Gives b the links that a has to members of s (b itself aside) in the layers of l.
// INCOMPATIBLE_PARAMETERS when a == b; NOTHING_DONE on reaching a layer named b (links copied
// before it stay).
ResultCode copyLinksToTarget(Wumbix::Mpg& mpg, const std::unordered_set<std::string>& s,
                             const std::unordered_set<std::string>& l, const std::string& a,
                             const std::string& b);

// True when name holds none of < > : " / \ | ? *. Nothing calls it; see isAcceptableName.
bool isValidName(const std::string& name);

#endif  // WUMBIX_CORE_LINK_HELPERS_H_
