#include "core/connectome_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "core/atomic_write.h"
#include "core/names.h"
#include "core/regular_file.h"
#include "core/state_commit.h"
#include "core/workspace.h"

namespace fs = std::filesystem;

namespace {

std::error_code invalidName() { return std::make_error_code(std::errc::invalid_argument); }

// False for an id holding a line end, which no escape of the format can hold.
bool appendEscaped(std::string& out, const std::string& id) {
  for (char c : id) {
    if (c == '\n') return false;
    if (c == '\\' || c == ',') out += '\\';
    out += c;
  }
  return true;
}

bool appendMemberLine(std::string& out, const std::string& id,
                      const std::unordered_set<std::string>& neighbourIds) {
  if (!appendEscaped(out, id)) return false;
  for (const std::string& neighbour : neighbourIds) {
    out += ',';
    if (!appendEscaped(out, neighbour)) return false;
  }
  out += '\n';
  return true;
}

// The text of layer's file, which is empty for a layer graph lacks. FAILED, with *reason set, for
// a name that is not a plain file name (see isAcceptableName) or an id the format can't hold.
ResultCode layerContent(const Wumbix::Mpg& graph, const std::string& layer, std::string& content,
                        std::error_code* reason) {
  // Any other name would put the file somewhere else than in its directory.
  if (!isAcceptableName(layer)) return failWith(reason, invalidName());
  auto found = graph.layers.find(layer);
  if (found == graph.layers.end()) return OK;
  for (const auto& [id, neighbourIds] : found->second) {
    if (!appendMemberLine(content, id, neighbourIds)) return failWith(reason, invalidName());
  }
  return OK;
}

// Splits at every unescaped ",". Empty tokens are dropped: the empty id is not a doodle, and the
// writer could not give it back (a line "y,," would be written "y," and read as y alone).
std::vector<std::string> splitLayerLine(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    bool escape = c == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == ',');
    if (escape) {
      token += line[++i];
    } else if (c == ',') {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

}  // namespace

ResultCode writeLayerFile(const Wumbix::Mpg& graph, const fs::path& connectomeDir,
                          const std::string& layer, std::error_code* reason) {
  std::string content;
  if (layerContent(graph, layer, content, reason) != OK) return FAILED;
  return writeWholeFile(connectomeDir / layer, content, reason);
}

ResultCode writeLayerFiles(const Wumbix::Mpg& graph, const fs::path& fresh,
                           std::error_code* reason, FileIdentity* made) {
  std::error_code ec;
  fs::remove_all(fresh, ec);
  if (ec) return failWith(reason, ec);
  // Made here and written through its own descriptor: a directory or a link to one that appeared
  // in its place would take the layer files elsewhere.
  if (::mkdir(fresh.c_str(), 0777) != 0) return failWith(reason, lastError());
  int dir = ::open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ResultCode r = dir < 0 ? failWith(reason, lastError()) : OK;
  for (auto it = graph.layers.begin(); r == OK && it != graph.layers.end(); ++it) {
    std::string content;
    r = layerContent(graph, it->first, content, reason);
    if (r == OK) r = writeWholeFileAt(dir, it->first.c_str(), O_EXCL, content, reason);
  }
  struct stat status;
  if (r == OK && made != nullptr) {
    r = ::fstat(dir, &status) == 0 ? OK : failWith(reason, lastError());
    if (r == OK) *made = identityOf(status);
  }
  if (dir >= 0) ::close(dir);
  if (r == OK) r = syncDirectory(fresh, reason);
  if (r != OK) fs::remove_all(fresh, ec);
  return r;
}

ResultCode writeConnectome(const Wumbix::Mpg& graph, const fs::path& dir, std::error_code* reason) {
  fs::path fresh = dir / FRESH_CONNECTOME_DIR;
  std::error_code ec;
  if (writeLayerFiles(graph, fresh, reason) != OK) return FAILED;
  if (replaceDirectory(fresh, dir / CONNECTOME_DIR, reason) != OK) {
    fs::remove_all(fresh, ec);
    return FAILED;
  }
  return OK;
}

ResultCode readConnectome(Wumbix::Mpg& graph, const fs::path& dir,
                          const std::unordered_set<std::string>& unread,
                          ConnectomeReadError* error) {
  if (!isInitialized(dir)) return FAILED;
  ConnectomeReadError ignored;
  ConnectomeReadError& failure = error != nullptr ? *error : ignored;
  std::error_code& ec = failure.reason;
  fs::directory_iterator entries(dir / CONNECTOME_DIR, ec);
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    std::string name = entries->path().filename().string();
    if (unread.count(name)) {
      graph.addLayer(name);
    } else if (readLayerFile(graph, entries->path(), &ec) == FAILED) {
      failure.file = entries->path();
      return FAILED;
    }
  }
  return ec ? FAILED : OK;
}

ResultCode readLayerFile(Wumbix::Mpg& graph, const fs::path& file, std::error_code* reason) {
  std::string name = file.filename().string();
  if (graph.hasLayer(name)) return BAD_LAYER;
  std::error_code ec;
  if (fs::is_directory(file, ec)) {
    graph.addLayer(name);
    return OK;
  }
  // Loaded as an empty layer, the file would be saved over empty: its links would be lost.
  std::string content;
  if (readRegularFile(file, content, reason) != OK) return FAILED;
  graph.addLayer(name);
  std::string_view rest(content);
  std::string line;
  while (!rest.empty()) {
    std::size_t end = std::min(rest.find('\n'), rest.size());
    line.assign(rest.substr(0, end));
    parseLayerLine(graph, name, line);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return OK;
}

ResultCode parseLayerLine(Wumbix::Mpg& graph, const std::string& layer, const std::string& line) {
  auto found = graph.layers.find(layer);
  if (found == graph.layers.end()) return BAD_LAYER;
  std::vector<std::string> tokens = splitLayerLine(line);
  if (tokens.empty()) return OK;
  // The same as linkDirected from the id to each later token, with the id's entry found once.
  LayerMap& members = found->second;
  std::unordered_set<std::string>& neighbourIds = members[tokens.front()];
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    neighbourIds.insert(tokens[i]);
    members.try_emplace(std::move(tokens[i]));
  }
  return OK;
}
