// Handing one doodle's links to another, and dropping the old one or giving its file the new name.
#ifndef WUMBIX_CORE_REPLACE_H_
#define WUMBIX_CORE_REPLACE_H_

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

#include "core/mpg.h"
#include "core/types.h"

// Moves oldId's links to members of doodles in the layers of layers over to newId (created as an
// abstract doodle under "origin" when unknown), and copies the links among doodles inside oldId's
// nested map into newId's when oldId is one of layers. Then, where a user layer exists and oldId
// bears no layer: an abstract oldId is dropped; a file doodle handing over to a new abstract doodle
// has its file renamed to newId in the same directory (never replacing an entry) and is dropped.
// A dropped doodle's remaining links pass to newId; "origin", "base" and "meta" are never
// dropped. oldId must have a record.
// Refusals, each before any change: INVALID_ARGUMENT for a newId that isAcceptableName refuses,
// INCOMPATIBLE_PARAMETERS when the ids are equal, NOTHING_DONE when newId is one of layers.
// FAILED with *reason set when the rename is refused: newId stays created, nothing else changes.
ResultCode replaceDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& oldId,
                         const std::string& newId, const std::unordered_set<std::string>& doodles,
                         const std::unordered_set<std::string>& layers,
                         const std::filesystem::path& root, std::error_code* reason = nullptr);

#endif  // WUMBIX_CORE_REPLACE_H_
