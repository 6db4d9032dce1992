// Everything that decides what the REPL shows, and the renderer that turns it into a frame.
#ifndef WUMBIX_CLI_DISPLAY_CONTROLLER_H_
#define WUMBIX_CLI_DISPLAY_CONTROLLER_H_

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/repl_session.h"
#include "cli/rotation.h"
#include "cli/view.h"
#include "core/types.h"

class ReplDisplayController {
 public:
  std::stringstream renderBuffer;  // the next frame; empty between renders
  std::string frame;               // the last rendered frame
  std::string prompt;              // grey "<wumbix> "
  View view;
  Rotation rotation;
  bool color = false;             // off: every layer grey
  bool monochromeStyle = true;    // on: connectors of other layers than the current one dashed
  bool clearBeforeRedraw = true;  // the loop clears the screen before a pending redraw
  bool redrawPending = true;

  // Sets the session's current layer to "base" and its mask to {"base"}, puts "origin" in view
  // and marks a redraw. The pointer is not kept.
  explicit ReplDisplayController(const std::shared_ptr<ReplSession>& session);

  // Writes the next frame into frame: header, the view as a tree around the focus, footer. Repairs
  // the view, the focus, the layer mask and the current layer on the way. Never fails.
  void render(View& view, const std::shared_ptr<ReplSession>& session);

  // Writes id into renderBuffer, in brackets when its record is abstract. An id without a record
  // is written plainly.
  void printDoodleName(const std::string& id, const NodeCache& nodeCache);

  using Level = std::shared_ptr<std::vector<std::string>>;
  // Lays out the breadth-first levels from current (depth onwards) over the mask's layers,
  // writing visited, depth and layer of the entries. Walks the levels in a loop.
  void layoutTreeLevel(View& view, const ReplSession& session, Level current, Level next,
                       std::int16_t depth);

 private:
  // The tree layout's ordering pass and drawing (tree_layout.cpp).
  void drawTree(View& view, const ReplSession& session);
  void colorLayers(View& view, const ReplSession& session);
  void drawFooter(View& view, ReplSession& session);
};

#endif  // WUMBIX_CLI_DISPLAY_CONTROLLER_H_
