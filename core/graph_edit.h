// Create, delete, rename, link and unlink single doodles. Deleting and renaming a file doodle
// change the working tree at once; the disk step comes first, and when it is refused nothing in the
// model changes.
#ifndef WUMBIX_CORE_GRAPH_EDIT_H_
#define WUMBIX_CORE_GRAPH_EDIT_H_

#include <filesystem>
#include <string>
#include <system_error>

#include "core/mpg.h"
#include "core/types.h"

// Adds an abstract doodle linked to "origin" in "base"; a known id: nothing, OK. INVALID_ARGUMENT
// for a name that isAcceptableName refuses, FAILED when "base" is missing; both change nothing.
ResultCode createDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id);

// Deletes a doodle and, for a file doodle, its file or empty directory (already gone is fine).
// A doodle that bears a layer keeps its record, turned abstract. DOODLE_NOT_FOUND without a record;
// FAILED, changing nothing and with *reason set, for "origin", "base" and "meta", for a record
// path that leaves the root or passes through a symbolic link, and when the file system refuses
// the removal (a directory with entries is never emptied).
ResultCode deleteDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id,
                        const std::filesystem::path& root, std::error_code* reason = nullptr);

// Deletes the doodle of a file that is missing, as deleteDoodle does, but never touches the tree:
// what the refresh found missing may be back by the time its question is answered. Whether the
// file is missing is asked again here: when an entry of any kind is at the recorded path (or its
// status can't be queried), or the doodle is abstract, nothing changes and the result is
// NOTHING_DONE. DOODLE_NOT_FOUND without a record; FAILED, changing nothing, for "origin", "base"
// and "meta" and for a record path that leaves the root.
ResultCode deleteMissingDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id,
                               const std::filesystem::path& root);

// Renames a doodle, its file or directory (never replacing an existing entry), its own layer and
// all its links; the recorded paths below a renamed directory follow it. INVALID_ARGUMENT for a
// new id that isAcceptableName refuses; FAILED, with *reason set, for a special or unknown old id,
// a taken new id, an existing entry at the new path, a path through a symbolic link, or a rename
// the file system refuses. Refusals change nothing.
ResultCode renameDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& oldId,
                        const std::string& newId, const std::filesystem::path& root,
                        std::error_code* reason = nullptr);

// Points the records of the file doodles below the directory from at the same entries below to,
// as the next refresh would find them after the directory was renamed.
void movePathsBelow(NodeCache& nodeCache, const std::filesystem::path& from,
                    const std::filesystem::path& to);

// Moves the file or directory of a file doodle to the path to (relative to root), never replacing
// an entry there nor passing through a directory that is a symbolic link; the doodle's record,
// and the records below a moved directory, take the new paths at once. DOODLE_NOT_FOUND for an id
// without a file record; FAILED, with *reason set and nothing changed, for a refused move.
ResultCode moveDoodleFile(NodeCache& nodeCache, const std::string& id,
                          const std::filesystem::path& to, const std::filesystem::path& root,
                          std::error_code* reason = nullptr);

// Links a and b in layer. BAD_LAYER for a missing layer, DOODLE_NOT_FOUND when either lies in no
// layer.
ResultCode linkDoodles(Wumbix::Mpg& graph, const std::string& a, const std::string& b,
                       const std::string& layer);

// Unlinks a and b in layer and hangs an endpoint left without links under "origin". BAD_LAYER for
// a missing layer, DOODLE_NOT_FOUND when either is no member of it, FAILED when the layer the
// orphan would be hung into is missing.
ResultCode unlinkDoodles(Wumbix::Mpg& graph, const std::string& a, const std::string& b,
                         const std::string& layer);

#endif  // WUMBIX_CORE_GRAPH_EDIT_H_
