// The shared vocabulary of wumbix: special ids, state paths, result codes and the node cache.
#ifndef WUMBIX_CORE_TYPES_H_
#define WUMBIX_CORE_TYPES_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

// Ids of the three special doodles; "base" and "meta" are layers as well.
const std::string ORIGIN = "origin";
const std::string BASE = "base";
const std::string META = "meta";

// State paths, relative to the working directory.
const std::filesystem::path STATE_DIR = ".wumbix";
const std::filesystem::path NODE_CACHE_PATH = ".wumbix/node-cache";
const std::filesystem::path CONNECTOME_DIR = ".wumbix/connectome";
const std::filesystem::path GEOMETER_DIR = ".wumbix/geometer";
const std::filesystem::path LOCK_PATH = ".wumbix/lock";
// init builds the state under this name and eight hexadecimal digits, then renames it STATE_DIR.
// Hidden, so that the working-tree scan never sees a leftover of a killed init.
const std::string INIT_TEMP_PREFIX = ".wumbix.init-";

// The node-cache format version: written at the head of the file, the only one the REPL loads.
inline constexpr const char* NODE_CACHE_VERSION = "0.0";

// The result of every core operation and command step. Values stay within 0..10.
enum ResultCode : std::int32_t {
  OK = 0,
  NO_PATH = 1,
  DOODLE_NOT_FOUND = 2,
  BAD_LAYER = 3,
  INVALID_TARGET = 4,
  MISSING_ARGUMENT = 5,
  INCOMPATIBLE_PARAMETERS = 6,
  INVALID_ARGUMENT = 7,
  NOT_IMPLEMENTED = 8,
  FAILED = 9,
  NOTHING_DONE = 10,
};

// What the node cache keeps per doodle. Invariant: key == name == path.filename().
struct DoodleRecord {
  bool abstract = true;    // no file in the working tree; flag bit 0
  bool layer = false;      // a layer of the same name exists; flag bit 1
  bool directory = false;  // a file doodle that is a directory; bit 2, recomputed on load
  std::filesystem::path path;  // relative to the working directory; abstract: STATE_DIR / id
  std::string name;
};

// Every doodle the workspace knows, by id. Iterates in bucket order; nothing sorts it.
using NodeCache = std::unordered_map<std::string, DoodleRecord>;

#endif  // WUMBIX_CORE_TYPES_H_
