// The node-cache reader on any file content: it never crashes, refuses only a header line that is
// not whole, and what it reads comes back unchanged from a write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/node_cache_file.h"
#include "core/types.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const TempDir& workspace() {
  static TempDir* dir = [] {
    auto* made = new TempDir;  // lives as long as the process: the fuzzer never returns
    made->mkdir(CONNECTOME_DIR);
    made->mkdir("docs");
    return made;
  }();
  return *dir;
}

bool sameRecords(const NodeCache& a, const NodeCache& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [id, record] : a) {
    auto other = b.find(id);
    if (other == b.end()) return false;
    const DoodleRecord& r = other->second;
    if (r.path != record.path || r.name != record.name || r.abstract != record.abstract ||
        r.layer != record.layer || r.directory != record.directory) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TempDir& dir = workspace();
  dir.write(NODE_CACHE_PATH, std::string(reinterpret_cast<const char*>(data), size));
  NodeCache first;
  fs::file_time_type time;
  std::string version;
  std::error_code reason;
  if (readNodeCache(first, dir.path(), time, version, &reason) != OK) {
    // Only a header line that is not whole is refused, and then nothing is read.
    if (reason != std::errc::invalid_argument || !first.empty()) std::abort();
    return 0;
  }
  if (writeNodeCache(first, dir.path(), time) != OK) std::abort();
  NodeCache second;
  std::string again;
  if (readNodeCache(second, dir.path(), time, again) != OK) std::abort();
  if (again != NODE_CACHE_VERSION || !sameRecords(first, second)) std::abort();
  return 0;
}
