// Moving a workspace's content elsewhere: export type 0 makes a new workspace of a subset.
#ifndef WUMBIX_CORE_IMPORT_EXPORT_H_
#define WUMBIX_CORE_IMPORT_EXPORT_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

#include "core/mpg.h"
#include "core/types.h"

// Type 0: exportSubset; 1: NOT_IMPLEMENTED; any other: INVALID_ARGUMENT.
ResultCode exportWorkspace(const Wumbix::Mpg& graph, const NodeCache& cache, std::int32_t type,
                           const std::filesystem::path& sourceDir,
                           const std::filesystem::path& destinationDir,
                           const std::unordered_set<std::string>& doodles,
                           const std::unordered_set<std::string>& layers,
                           std::error_code* reason = nullptr);

// Initialises destinationDir (which must exist) and writes into it the chosen doodles' records,
// the links among them in the chosen layers, and copies of their files. INVALID_TARGET when the
// destination is a workspace already; FAILED, with *reason set, when the file system refuses a
// step, and before anything is written when a file to copy is missing or its place is taken. Ids
// without a record in cache are passed over.
ResultCode exportSubset(const Wumbix::Mpg& graph, const NodeCache& cache,
                        const std::filesystem::path& sourceDir,
                        const std::filesystem::path& destinationDir,
                        const std::unordered_set<std::string>& doodles,
                        const std::unordered_set<std::string>& layers,
                        std::error_code* reason = nullptr);

// Types 0 to 2 are stubs returning NOT_IMPLEMENTED; any other: INVALID_ARGUMENT. Changes nothing.
ResultCode importWorkspace(const Wumbix::Mpg& graph, const NodeCache& cache, std::int32_t type,
                           const std::filesystem::path& from,
                           const std::unordered_set<std::string>& layers, const std::string& name);

#endif  // WUMBIX_CORE_IMPORT_EXPORT_H_
