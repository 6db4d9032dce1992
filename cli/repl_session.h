// The session every REPL command works on: the core session plus the REPL's own fields.
#ifndef WUMBIX_CLI_REPL_SESSION_H_
#define WUMBIX_CLI_REPL_SESSION_H_

#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>

#include "core/session.h"
#include "core/tree_walk.h"

struct ReplSession : Session {
  std::string currentLayer;      // where new links are made
  bool autoselect = true;        // flipped by "toggle autoselect"; nothing else reads it
  std::stringstream lineStream;  // the line being run; commands read their words from it
  // The walk of the working tree that the REPL start runs beside the load, for the first refresh,
  // which takes it. While it is pending, the node cache's directory flags are not set yet.
  std::future<TreeListing> startUpWalk;
  // What the first refresh, which takes it, counts as modified from: the saving session's last
  // refresh, which the loaded node cache's header holds. Later refreshes count from cacheTime.
  std::optional<std::filesystem::file_time_type> startUpSince;

  // Nothing is loaded; the layer mask starts as {"base"}.
  explicit ReplSession(std::filesystem::path workingDirectory);
  ReplSession(const ReplSession&) = delete;
  ReplSession& operator=(const ReplSession&) = delete;

  // The remaining words of lineStream that are node-cache ids (unknown words dropped, the empty
  // id never kept). Consumes the rest of the line.
  std::unordered_set<std::string> readArgumentSet();
};

// Reads the next word of a command line: the text up to the next single blank, which is consumed.
// Fails only when nothing is left; two blanks in a row give an empty word.
bool readWord(std::istream& line, std::string& word);

#endif  // WUMBIX_CLI_REPL_SESSION_H_
