// The node-cache file: "0.0," + 16 raw time bytes + "\n", then one "path,flags" line per doodle.
#ifndef WUMBIX_CORE_NODE_CACHE_FILE_H_
#define WUMBIX_CORE_NODE_CACHE_FILE_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/file_identity.h"
#include "core/types.h"

// How the reader sets a file record's directory flag: from a status query per record, or not at
// all (left false), for a caller that learns the flags from a walk of the tree (setDirectoryFlags
// in the refresh) before anything reads them.
enum class DirectoryFlags { LOOK_UP, LEFT_FOR_REFRESH };

// Reads dir's node cache into cache (the first record of an id wins, records already in cache
// stay), sets time to the last-write time of the file read, version to the header's version,
// when stamp is given, *stamp to the header's time (see decodeCacheTime) and, when identity is
// given, *identity to the file read, whatever is at its name by then. FAILED, with the
// outputs untouched and *reason set, when dir is not initialised or its node-cache file is
// missing, is not a regular file (see openRegularFile) or can't be read; FAILED the same way, with
// *reason invalid_argument, when the file does not start with a whole header line (an empty file,
// one cut short within the line, or no line end right after the 16 time bytes). Damaged records
// load what they can. Recorded paths are kept in their lexically normal form (no "." or empty
// elements); a record whose path leaves the working directory is dropped.
ResultCode readNodeCache(NodeCache& cache, const std::filesystem::path& dir,
                         std::filesystem::file_time_type& time, std::string& version,
                         std::error_code* reason = nullptr,
                         DirectoryFlags directoryFlags = DirectoryFlags::LOOK_UP,
                         std::optional<std::filesystem::file_time_type>* stamp = nullptr,
                         FileIdentity* identity = nullptr);

// Writes cache with time in its header, atomically: a temporary file renamed into place. FAILED,
// with *reason set and the previous file untouched, when the file can't be written.
ResultCode writeNodeCache(const NodeCache& cache, const std::filesystem::path& dir,
                          std::filesystem::file_time_type time, std::error_code* reason = nullptr);

// The whole text of the node-cache file for cache and time. FAILED, with *reason set, for a
// record whose path holds a line end, which the format can't hold.
ResultCode nodeCacheContent(const NodeCache& cache, std::filesystem::file_time_type time,
                            std::string& content, std::error_code* reason = nullptr);

// Reads the header line at the start of content: version is the text before the first ",", or
// the whole line; the 16 time bytes after the "," are skipped whatever they hold, then the rest of
// the line. Returns the offset of the first record. When stamp is given, *stamp is set to the
// time those bytes hold, or to none when the line has no "," or content ends within the 16 bytes.
std::size_t readNodeCacheHeader(std::string_view content, std::string& version,
                                std::optional<std::filesystem::file_time_type>* stamp = nullptr);

// The 16 header bytes for a time: signed 128-bit little-endian nanoseconds since 1970 UTC.
std::string encodeCacheTime(std::filesystem::file_time_type time);

// The time that 16 header bytes hold; none for another number of bytes or a time the file clock
// can't hold.
std::optional<std::filesystem::file_time_type> decodeCacheTime(std::string_view bytes);

#endif  // WUMBIX_CORE_NODE_CACHE_FILE_H_
