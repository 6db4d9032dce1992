// Everything that decides what the REPL shows, and the renderer that turns it into a frame.
#ifndef WUMBIX_CLI_DISPLAY_CONTROLLER_H_
#define WUMBIX_CLI_DISPLAY_CONTROLLER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/repl_session.h"
#include "cli/rotation.h"
#include "cli/row_links.h"
#include "cli/view.h"
#include "cli/view_rows.h"
#include "core/types.h"

class ReplDisplayController {
 public:
  std::string renderBuffer;  // the next frame; empty between renders
  std::string frame;         // the last rendered frame
  std::string prompt;        // grey "<wumbix> "
  View view;
  Rotation rotation;
  bool color = false;             // off: every layer grey
  bool monochromeStyle = true;    // on: connectors of other layers than the current one dashed
  bool clearBeforeRedraw = true;  // the loop clears the screen before a pending redraw
  bool redrawPending = true;
  // On: ids and paths drawn in their visible form, for a terminal that would act on their control
  // characters.
  bool visibleControls = false;

  // Sets the session's current layer to "base" and its mask to {"base"}, puts "origin" in view
  // and marks a redraw. The pointer is not kept.
  explicit ReplDisplayController(const std::shared_ptr<ReplSession>& session);

  // Writes the next frame into frame: header, the view as a tree around the focus, footer. Repairs
  // the view, the focus, the layer mask and the current layer on the way. Never fails.
  void render(View& view, const std::shared_ptr<ReplSession>& session);

  // Writes id into renderBuffer, in brackets when its record is abstract. An id without a record
  // is written plainly. Either way in visible form when visibleControls is on.
  void printDoodleName(const std::string& id, const NodeCache& nodeCache);

  using Level = std::shared_ptr<std::vector<std::string>>;
  // Lays out the breadth-first levels from current (depth onwards) over the mask's layers,
  // writing visited, depth and layer of the entries. Walks the levels in a loop.
  void layoutTreeLevel(View& view, const ReplSession& session, Level current, Level next,
                       std::int16_t depth);

 private:
  // Steps before drawing: drops entries without a record, shows the selection, drops vanished
  // layers from the mask and makes the focus an entry ("origin" for an empty view).
  void repairView(View& view, ReplSession& session);
  // Leaves on every entry of the rows what its record says, and no record known when it has none.
  void markRecords(View& view, const NodeCache& nodeCache);
  // Above this many doodles per entry in view, the repair looks each entry up instead of reading
  // the whole node cache.
  static constexpr std::size_t SCAN_FACTOR = 4;
  // Bytes a line of the frame is expected to take at most, for the buffer's one allocation.
  static constexpr std::size_t GUESSED_LINE_BYTES = 64;
  // Gives every layer of the mask its colour in view.layerColors.
  void colorLayers(View& view, const ReplSession& session);
  // Lays out the entries around the focus and draws one line each (tree_layout.cpp). The view
  // must have an entry.
  void drawTree(View& view, const ReplSession& session);
  struct LayerStyle;
  void drawEntry(const ReplSession& session, std::string_view id, const ViewRow& row,
                 const LayerStyle& layer, const LayerStyle& trunk);
  void drawTrunkCell(const ViewRow& row, const LayerStyle& trunk);
  // The circle, name and mark of id and the line end; reset before the name unless focus.
  void drawDoodle(const ReplSession& session, std::string_view id, const ViewRow& row, bool focus);
  // The same for an id that no record is behind (a selected doodle since deleted or renamed).
  void drawGone(std::string_view id, const ViewRow& row);
  // printDoodleName with the record looked up already.
  void printDoodleName(std::string_view id, bool abstract);
  // Appends an id or path to renderBuffer, in visible form when visibleControls is on.
  void appendText(std::string_view text);
  // Lists the mask's layers; repairs an empty mask and a current layer outside it.
  void drawFooter(const View& view, ReplSession& session);

  // A render's flat copy of the view and its links, kept so that their storage is reused.
  ViewRows rows;
  bool rowsValid = false;  // the rows the repair made still match the entries
  ActiveLayers layers;
  RowLinks links;
};

#endif  // WUMBIX_CLI_DISPLAY_CONTROLLER_H_
