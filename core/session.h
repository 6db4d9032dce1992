// The core state of one working directory.
#ifndef WUMBIX_CORE_SESSION_H_
#define WUMBIX_CORE_SESSION_H_

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/file_identity.h"
#include "core/mpg.h"
#include "core/opened_directory.h"
#include "core/types.h"
#include "core/workspace_lock.h"

struct Session {
  std::unordered_set<std::string> selection;
  std::unordered_set<std::string> layerMask;  // the active layers
  Wumbix::Mpg connectome;
  NodeCache nodeCache;
  std::filesystem::file_time_type cacheTime{};  // the file clock's epoch until loaded
  std::filesystem::path workingDirectory;
  // The directory workingDirectory named when the session began; the tree and the state are
  // changed only while it still names that one.
  OpenedDirectory opened;
  // The node cache this session read or last saved (none: it read none). A save over any other
  // would replace a state the session never saw.
  std::optional<FileIdentity> stateSeen;
  // The hold on the workspace, from before the state is settled until the session ends; a save
  // goes ahead only while it holds.
  WorkspaceLock lock;

  explicit Session(std::filesystem::path dir)
      : workingDirectory(std::move(dir)), opened(workingDirectory) {}
};

#endif  // WUMBIX_CORE_SESSION_H_
