// The connectome directory: one file per layer, one line per member: id, then ",neighbour" each.
// In ids a backslash is written "\\" and a comma "\,"; files without backslashes read as before.
#ifndef WUMBIX_CORE_CONNECTOME_FILE_H_
#define WUMBIX_CORE_CONNECTOME_FILE_H_

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

#include "core/file_identity.h"
#include "core/mpg.h"
#include "core/types.h"

// Replaces the whole content of dir / CONNECTOME_DIR with one file per layer of graph. The new
// directory is written completely beside the old one and then swapped in; FAILED, with *reason
// set and the previous content untouched, when any part can't be written.
ResultCode writeConnectome(const Wumbix::Mpg& graph, const std::filesystem::path& dir,
                           std::error_code* reason = nullptr);

// Makes the directory fresh anew (a leftover there goes) with one file per layer of graph, each
// flushed to disk; *made, when asked for, is the directory once written. FAILED, with *reason set
// and fresh gone, when any part can't be written.
ResultCode writeLayerFiles(const Wumbix::Mpg& graph, const std::filesystem::path& fresh,
                           std::error_code* reason = nullptr, FileIdentity* made = nullptr);

// Writes one layer's file into the directory connectomeDir. FAILED, with *reason set, when it
// can't be written or the layer's name is not a plain file name (see isAcceptableName).
ResultCode writeLayerFile(const Wumbix::Mpg& graph, const std::filesystem::path& connectomeDir,
                          const std::string& layer, std::error_code* reason = nullptr);

// Why a connectome could not be read: the layer file (none when the directory itself failed)
// and the system's reason.
struct ConnectomeReadError {
  std::filesystem::path file;
  std::error_code reason;
};

// Adds every layer file of dir / CONNECTOME_DIR to graph. FAILED when dir is not initialised, the
// connectome directory can't be listed or a layer file can't be read (*error then says which and
// why, and the caller must not save over it); a file whose layer is already loaded is skipped. The
// layers named in unread are added empty, their files not read (for a caller that rebuilds them).
ResultCode readConnectome(Wumbix::Mpg& graph, const std::filesystem::path& dir,
                          const std::unordered_set<std::string>& unread = {},
                          ConnectomeReadError* error = nullptr);

// Reads one layer file, named after its layer. BAD_LAYER, reading nothing, when graph has the
// layer already; FAILED, with *reason set, when the file exists but can't be opened or read, or is
// not a regular file (see openRegularFile). A directory in its place gives an empty layer;
// damaged lines load what they can.
ResultCode readLayerFile(Wumbix::Mpg& graph, const std::filesystem::path& file,
                         std::error_code* reason = nullptr);

// Adds one line's links to layer: empty tokens are skipped, the first token is the id and every
// later one is linked from it one way; an id alone becomes a bare member. BAD_LAYER, changing
// nothing, when the layer is missing.
ResultCode parseLayerLine(Wumbix::Mpg& graph, const std::string& layer, const std::string& line);

#endif  // WUMBIX_CORE_CONNECTOME_FILE_H_
