#include "core/node_cache_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>

#include "core/atomic_write.h"
#include "core/directory_probe.h"
#include "core/file_time.h"
#include "core/regular_file.h"
#include "core/workspace.h"

namespace fs = std::filesystem;

namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr std::size_t TIME_BYTES = 16;
constexpr unsigned FLAG_ABSTRACT = 1;
constexpr unsigned FLAG_LAYER = 2;
constexpr unsigned FLAG_DIRECTORY = 4;

// The file clock's epoch in Unix nanoseconds. Adding it in 128 bits keeps every file time, even
// one near the clock's limits, exact.
Int128 fileClockEpochNanoseconds() {
  auto sys = std::chrono::file_clock::to_sys(fs::file_time_type{});
  return std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
}

unsigned flagsOf(const DoodleRecord& record) {
  return (record.abstract ? FLAG_ABSTRACT : 0) | (record.layer ? FLAG_LAYER : 0) |
         (record.directory ? FLAG_DIRECTORY : 0);
}

// Leading digits only; anything else, or a number too large, counts as 0.
unsigned parseFlags(std::string_view text) {
  unsigned flags = 0;
  auto parsed = std::from_chars(text.data(), text.data() + text.size(), flags);
  return parsed.ec == std::errc() ? flags : 0;
}

// A path that leaves the working directory would let later file operations act outside it.
bool staysInside(std::string_view path) {
  if (!path.empty() && path.front() == '/') return false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// The path without "." or empty elements, so without a trailing separator either: every later
// comparison (the state directory's refusal among them) and the next save see one spelling.
std::string normalPath(std::string_view path) {
  std::string normal;
  normal.reserve(path.size());
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view element = path.substr(start, end - start);
    if (!element.empty() && element != ".") {
      if (!normal.empty()) normal += '/';
      normal += element;
    }
    start = end + 1;
  }
  return normal;
}

// The text after the last separator: what the path's file-name part is for a relative path.
std::string_view fileNameOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// isDirectory is null when the flags are left for the caller to set.
void addRecord(NodeCache& cache, const DirectoryProbe* isDirectory, std::string_view line) {
  std::size_t comma = line.rfind(',');
  std::string_view pathText = comma == std::string_view::npos ? line : line.substr(0, comma);
  if (!staysInside(pathText)) return;
  std::string pathString = normalPath(pathText);
  auto [slot, inserted] = cache.try_emplace(std::string(fileNameOf(pathString)));
  if (!inserted) return;  // the first record of an id wins
  unsigned flags = comma == std::string_view::npos ? 0 : parseFlags(line.substr(comma + 1));
  DoodleRecord& record = slot->second;
  record.abstract = flags & FLAG_ABSTRACT;
  record.layer = flags & FLAG_LAYER;
  record.directory = isDirectory != nullptr && !record.abstract && (*isDirectory)(pathString);
  record.name = slot->first;
  record.path = fs::path(std::move(pathString));
}

bool appendRecord(std::string& out, const DoodleRecord& record) {
  const std::string& path = record.path.native();
  if (path.find('\n') != std::string::npos) return false;
  out += path;
  out += ',';
  out += std::to_string(flagsOf(record));
  out += '\n';
  return true;
}

}  // namespace

std::string encodeCacheTime(fs::file_time_type time) {
  Int128 nanoseconds = Int128(time.time_since_epoch().count()) + fileClockEpochNanoseconds();
  std::string bytes(TIME_BYTES, '\0');
  auto bits = static_cast<UInt128>(nanoseconds);
  for (std::size_t i = 0; i < TIME_BYTES; ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bits >> (8 * i)));
  }
  return bytes;
}

std::optional<fs::file_time_type> decodeCacheTime(std::string_view bytes) {
  if (bytes.size() != TIME_BYTES) return std::nullopt;
  UInt128 bits = 0;
  for (std::size_t i = 0; i < TIME_BYTES; ++i) {
    bits |= static_cast<UInt128>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  Int128 sinceClockEpoch = static_cast<Int128>(bits) - fileClockEpochNanoseconds();
  using Rep = fs::file_time_type::rep;
  if (sinceClockEpoch < std::numeric_limits<Rep>::min() ||
      sinceClockEpoch > std::numeric_limits<Rep>::max()) {
    return std::nullopt;
  }
  return fs::file_time_type(fs::file_time_type::duration(static_cast<Rep>(sinceClockEpoch)));
}

std::size_t readNodeCacheHeader(std::string_view content, std::string& version,
                                std::optional<fs::file_time_type>* stamp) {
  version.clear();
  if (stamp != nullptr) stamp->reset();
  std::size_t end = std::min(content.find_first_of(",\n"), content.size());
  version = content.substr(0, end);
  if (end == content.size() || content[end] == '\n') return std::min(end + 1, content.size());
  std::size_t stamped = std::min(end + 1 + TIME_BYTES, content.size());
  if (stamp != nullptr) *stamp = decodeCacheTime(content.substr(end + 1, stamped - end - 1));
  // Whatever a damaged header holds after its time stamp belongs to it, not to a record.
  std::size_t lineEnd = content.find('\n', stamped);
  return lineEnd == std::string_view::npos ? content.size() : lineEnd + 1;
}

namespace {

// Whether content starts with a whole header line: one that ends in its line end, with all 16 time
// bytes before it when it holds a time at all (a "," after the version). A line without a ","
// holds no time and ends at its first line end.
bool headerLineWhole(std::string_view content) {
  std::size_t end = content.find_first_of(",\n");
  if (end == std::string_view::npos) return false;
  if (content[end] == '\n') return true;
  std::size_t lineEnd = end + 1 + TIME_BYTES;
  return lineEnd < content.size() && content[lineEnd] == '\n';
}

// The special doodles have no file. A scan of an earlier build could save one as the file doodle
// of a tree entry of its name, and a later rebase would then move the tree into that entry.
void keepSpecialRecordsAbstract(NodeCache& cache) {
  for (const std::string& id : {ORIGIN, BASE, META}) {
    auto it = cache.find(id);
    if (it == cache.end()) continue;
    it->second.abstract = true;
    it->second.directory = false;
    it->second.path = STATE_DIR / id;
  }
}

}  // namespace

ResultCode readNodeCache(NodeCache& cache, const fs::path& dir, fs::file_time_type& time,
                         std::string& version, std::error_code* reason,
                         DirectoryFlags directoryFlags, std::optional<fs::file_time_type>* stamp,
                         FileIdentity* identity) {
  if (!isInitialized(dir))
    return failWith(reason, std::make_error_code(std::errc::not_a_directory));
  std::string content;
  // The file that was read, from its descriptor: by path it could be a newer one that a save
  // renamed into place meanwhile.
  FileIdentity read;
  if (readRegularFile(dir / NODE_CACHE_PATH, content, reason, 0, &read) != OK) return FAILED;
  // A file cut short inside its header lost its records too; read as a cache without them, it
  // would be saved so.
  if (!headerLineWhole(content)) {
    return failWith(reason, std::make_error_code(std::errc::invalid_argument));
  }
  time = fileTimeOf(read.lastWrite);
  if (identity != nullptr) *identity = read;
  std::size_t recordsStart = readNodeCacheHeader(content, version, stamp);
  // No reserve ahead: the cache grows one record at a time, so that it iterates in the order
  // that saves and the refresh then follow, as if each record had been inserted on its own.
  std::optional<DirectoryProbe> isDirectory;
  if (directoryFlags == DirectoryFlags::LOOK_UP) isDirectory.emplace(dir);
  const DirectoryProbe* probe = isDirectory ? &*isDirectory : nullptr;
  std::string_view rest(content);
  rest.remove_prefix(recordsStart);
  while (!rest.empty()) {
    std::size_t end = std::min(rest.find('\n'), rest.size());
    addRecord(cache, probe, rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  keepSpecialRecordsAbstract(cache);
  return OK;
}

ResultCode nodeCacheContent(const NodeCache& cache, fs::file_time_type time, std::string& content,
                            std::error_code* reason) {
  content = NODE_CACHE_VERSION;
  content += ',';
  content += encodeCacheTime(time);
  content += '\n';
  for (const auto& [id, record] : cache) {
    // A line end would split the record; such a name can't be stored faithfully.
    if (!appendRecord(content, record)) {
      return failWith(reason, std::make_error_code(std::errc::invalid_argument));
    }
  }
  return OK;
}

ResultCode writeNodeCache(const NodeCache& cache, const fs::path& dir, fs::file_time_type time,
                          std::error_code* reason) {
  std::string content;
  if (nodeCacheContent(cache, time, content, reason) != OK) return FAILED;
  fs::path temp = dir / STATE_DIR / "node-cache.tmp";
  return replaceFile(dir / NODE_CACHE_PATH, temp, content, reason);
}
