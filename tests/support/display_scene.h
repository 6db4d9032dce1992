// A session and its display, for tests that draw frames in-process.
#ifndef WUMBIX_TESTS_SUPPORT_DISPLAY_SCENE_H_
#define WUMBIX_TESTS_SUPPORT_DISPLAY_SCENE_H_

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "cli/display_controller.h"
#include "cli/repl_session.h"
#include "core/types.h"

// A session over the working directory root and its display, as the display's constructor leaves
// them; what the scene holds is up to the test.
struct DisplayScene {
  explicit DisplayScene(const std::string& root) : session(std::make_shared<ReplSession>(root)) {}

  std::shared_ptr<ReplSession> session;
  ReplDisplayController display{session};

  // Gives id a record: abstract ones under the state directory, file doodles at their id.
  void doodle(const std::string& id, bool abstract = false, bool holdsLayer = false) {
    DoodleRecord record;
    record.abstract = abstract;
    record.layer = holdsLayer;
    record.name = id;
    record.path = abstract ? STATE_DIR / id : std::filesystem::path(id);
    session->nodeCache[id] = record;
  }
  // Known doodles, put in view.
  void show(std::initializer_list<std::string> ids) {
    for (const auto& id : ids) {
      doodle(id);
      display.view.add(id);
    }
  }
};

#endif  // WUMBIX_TESTS_SUPPORT_DISPLAY_SCENE_H_
