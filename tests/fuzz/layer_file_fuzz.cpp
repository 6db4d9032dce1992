// The layer-file reader on any file content: it never crashes, and the graph it reads is the
// graph that a write and a second read give back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/connectome_file.h"
#include "core/mpg.h"
#include "core/types.h"
#include "tests/support/temp_dir.h"

namespace {

const TempDir& scratch() {
  static TempDir* dir = [] {
    auto* made = new TempDir;  // lives as long as the process: the fuzzer never returns
    made->mkdir("read");
    made->mkdir("written");
    return made;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TempDir& dir = scratch();
  dir.write("read/L", std::string(reinterpret_cast<const char*>(data), size));
  Wumbix::Mpg first;
  if (readLayerFile(first, dir / "read/L") != OK || !first.hasLayer("L")) std::abort();
  if (writeLayerFile(first, dir / "written", "L") != OK) std::abort();
  Wumbix::Mpg second;
  if (readLayerFile(second, dir / "written/L") != OK) std::abort();
  if (first.layers != second.layers) std::abort();
  return 0;
}
