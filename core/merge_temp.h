// The hidden file a merge writes its text into before putting it in place, and the clearing of
// one that a killed merge left in the working tree.
#ifndef WUMBIX_CORE_MERGE_TEMP_H_
#define WUMBIX_CORE_MERGE_TEMP_H_

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/types.h"

// Where the merge's note of its temporary file lives, relative to the working directory.
const std::filesystem::path MERGE_TEMP_NOTE_PATH = ".wumbix/merge-temp";

// Puts content at target (relative to root) by way of ".NAME.wumbix-merge" beside it: over the
// file there when replacing, else never over an entry that appeared meanwhile. The temporary file
// is noted in the state directory before it is made, so that clearMergeLeftover finds it after a
// kill; it is never made over an existing entry. FAILED with *reason set when a step fails; target
// is then as it was and the temporary file is gone.
ResultCode writeMergedFile(const std::filesystem::path& root, const std::filesystem::path& target,
                           bool replacing, std::string_view content,
                           std::error_code* reason = nullptr);

// Removes the temporary file noted by a merge that did not finish, when it is still a regular
// file of that name inside the tree, and then the note. Best effort: what can't be removed stays
// for the next call, and no other file is ever touched.
void clearMergeLeftover(const std::filesystem::path& root);

#endif  // WUMBIX_CORE_MERGE_TEMP_H_
