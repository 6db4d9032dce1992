// Reconciling the node cache with the working tree.
#ifndef WUMBIX_CORE_WORKING_TREE_SCAN_H_
#define WUMBIX_CORE_WORKING_TREE_SCAN_H_

#include <filesystem>

#include "core/mpg.h"
#include "core/node_cache_file.h"
#include "core/refresher.h"
#include "core/tree_walk.h"
#include "core/types.h"

// Scans dir (absolute), applies moves, adds untracked records, gives every record the walk found
// (at its recorded path, moved or new) the directory flag of the entry found there, sets cacheTime
// to the time its walk began, calls the refresher's slots in order, then rebuilds "base" and
// "meta". One walk, taken before the slots, serves all of it: the rebuild sees the slots' changes
// to the node cache, not to the disk. modified gets the entries of present written since
// previousTime, and also those written a few ticks of the file system's time-stamp clock before
// it, whose stamp can't tell them from a write just after. Always OK; nothing is written to disk.
ResultCode refreshWorkspace(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::filesystem::path& dir,
                            std::filesystem::file_time_type previousTime,
                            std::filesystem::file_time_type& cacheTime,
                            Wumbix::Refresher& refresher);

// The same over a listing of dir walked already (the REPL start walks beside the load). With
// LEFT_FOR_REFRESH, for a node cache read without its directory flags, it sets every file
// record's flag after the scan and before the moves and the slots, to what the reader's look-up
// gives: the walk's flag where it listed the record's path, a status query's elsewhere.
ResultCode refreshWorkspace(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::filesystem::path& dir,
                            std::filesystem::file_time_type previousTime,
                            std::filesystem::file_time_type& cacheTime,
                            Wumbix::Refresher& refresher, TreeListing listing,
                            DirectoryFlags directoryFlags);

// Sorts every visible entry of dir into present, moved, conflicts and untracked, and those of
// present last written at or after since also into modified, then calls collectMissingFiles. A
// tracked name found away from its recorded path is moved only when that path is known to be gone
// (a dangling link is there); otherwise it is a conflict. An entry named "origin", "base" or
// "meta" is always a conflict: the special doodles never move nor become file doodles.
void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                     const std::filesystem::path& dir, std::filesystem::file_time_type since);
// The same over entries already walked.
void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                     const std::filesystem::path& dir, const TreeListing& listing,
                     std::filesystem::file_time_type since);

// missing := the file doodles whose recorded path does not exist, less those in moved. A dangling
// link exists; a path whose status can't be queried is not called missing.
void collectMissingFiles(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                         const std::filesystem::path& dir);

#endif  // WUMBIX_CORE_WORKING_TREE_SCAN_H_
