// Folding several doodles into one: links, nested maps and the texts of their files.
#ifndef WUMBIX_CORE_MERGE_H_
#define WUMBIX_CORE_MERGE_H_

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

#include "core/mpg.h"
#include "core/refusal.h"
#include "core/types.h"

// Folds doodles into newName: it gains (as an abstract doodle when unknown) every link of theirs
// to doodles outside the set, a layer of its name (its record's layer flag set) holding their
// nested maps, and, when one of them is a file doodle, the text "\n\n" followed by each one's file
// and "\n\n" appended to its file (newName's own when it is a file doodle, else a file newName at
// the root; a new doodle stays abstract). The text is complete on disk before the merged doodles
// are purged (purgeDoodles). Every check comes first, and a refusal changes nothing:
// INVALID_ARGUMENT for a newName that isAcceptableName refuses or that is one of doodles, for
// "origin", "base" or "meta" among doodles or as newName, and for a target that is a directory or
// no regular file; DOODLE_NOT_FOUND for a doodle without a record; FAILED for a file not named
// *.md, *.txt or *. or no regular file, for a file that can't be read or whose removal
// checkTreeRemoval refuses, and when the text can't be written. When the purge still fails,
// FAILED with *refusal's acted set: the text stays written and the graph folded. *refusal names
// the doodle refused (newName for the target and the write), with the reason where the code does
// not say it all.
ResultCode mergeDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                        const std::unordered_set<std::string>& doodles, const std::string& newName,
                        const std::filesystem::path& root, Refusal* refusal = nullptr);

#endif  // WUMBIX_CORE_MERGE_H_
