// Deleting, cutting off and taking out doodles in bulk.
#ifndef WUMBIX_CORE_PURGE_REMOVE_H_
#define WUMBIX_CORE_PURGE_REMOVE_H_

#include <filesystem>
#include <string>
#include <unordered_set>

#include "core/mpg.h"
#include "core/refusal.h"
#include "core/types.h"

// Dissolves the nested maps of doodles, then deletes each (deleteDoodle: its file too). Every
// doodle is checked before anything changes, and a refusal changes nothing: FAILED for "origin",
// "base" and "meta", for a record path that leaves the root and for a file whose removal
// checkTreeRemoval refuses (a directory with entries among them); DOODLE_NOT_FOUND for an unknown
// id. A deletion the file system still refuses stops the walk with FAILED, *refusal's acted set;
// those before stay done. *refusal names the doodle refused, with the reason.
ResultCode purgeDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                        const std::unordered_set<std::string>& doodles,
                        const std::filesystem::path& root, Refusal* refusal = nullptr);

// Cuts, in each of layers, every link between a doodle of doodles and one outside them; nothing
// re-attaches a doodle left without links. Missing layers are skipped. OK.
ResultCode isolateDoodles(Wumbix::Mpg& graph, const std::unordered_set<std::string>& doodles,
                          const std::unordered_set<std::string>& layers);

// Takes doodles out of each of layers (missing ones skipped). One left in no layer but "base" and
// "meta" is hung under "origin" in "base" when it is a file doodle or bears a layer, and is
// otherwise forgotten: its record goes and so do its entries in "base" and "meta". The special
// doodles are never hung or forgotten. OK.
ResultCode removeDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                         const std::unordered_set<std::string>& doodles,
                         const std::unordered_set<std::string>& layers);

// Not built yet: NOT_IMPLEMENTED, changing nothing.
ResultCode transferDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                           const std::unordered_set<std::string>& doodles,
                           const std::unordered_set<std::string>& layers);

// Isolates x in layers, then links x and y in layer when it exists. OK.
ResultCode isolateAndLink(Wumbix::Mpg& graph, const std::string& x, const std::string& y,
                          const std::string& layer, const std::unordered_set<std::string>& layers);

#endif  // WUMBIX_CORE_PURGE_REMOVE_H_
