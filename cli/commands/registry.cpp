/*
 * Defines the three command registries and fills them. registerCommands first points the shared
 * statics of the command bases at the app's session, display and line editor, then appends one
 * default-built instance of each command class. The position of a command in commandRegistry is
 * its rank in dispatch and completion, and the position of a sub-command in selectSubcommands is
 * what Ctrl-G relies on.
 */
#include "cli/commands/registry.h"

#include "cli/commands/graph_edit.h"
#include "cli/commands/help.h"
#include "cli/commands/layer.h"
#include "cli/commands/maintenance.h"
#include "cli/commands/navigation.h"
#include "cli/commands/persistence.h"
#include "cli/commands/selection.h"
#include "cli/commands/settings.h"
#include "cli/commands/structure.h"
#include "cli/commands/text.h"

CommandRegistry commandRegistry;
CommandRegistry selectSubcommands;
CommandRegistry layerSubcommands;

namespace {

// The fold expression pushes one instance per type, left to right, so the template argument order
// is the registry order.
template <typename... Commands>
void append(CommandRegistry& registry) {
  (registry.push_back(std::make_unique<Commands>()), ...);
}

// Commands reach the session, display and line editor only through these statics, so they must be
// set before any command parses or runs.
void wireStatics(AppState& app) {
  NormalCommand::session = app.session;
  NormalCommand::display = app.display;
  DisplayCommand::display = app.display;
  UtilityCommand::session = app.session;
  ReplCommand::lineEditor = app.lineEditor;
  ReplCommand::display = app.display;
}

}  // namespace

void registerCommands(AppState& app) {
  commandRegistry.reserve(50);
  wireStatics(app);
  // The order is the dispatcher's search order and completion's listing order.
  append<In, Collapse, Expand, Explore, Grow, Hide, Minimize, Out, Shrink, Subsplore, RotateIndex,
         Focus, DrawDisplay, Clear, Path>(commandRegistry);
  append<Delete, Link, New, Rename, Unlink>(commandRegistry);
  append<Chain, Clone, Star, Subchain, Substar, Rechain, Replace, Restar, Flatten, Project>(
      commandRegistry);
  append<Merge, Pluck, SwapFile, SwapName, SwapLinks, Transfer, Dissolve, Isolate, Purge, Remove>(
      commandRegistry);
  append<Clean, Export, Rebase, Import, Open, Quit, Refresh, Save>(commandRegistry);
  append<Help>(commandRegistry);
  // The indices run all 0, auto 1, clear 2, grow 3, layer 4 and invert 5, so SelectGrow lands at
  // the index 3 that Ctrl-G uses; inserting before it would move that index.
  append<SelectAll, SelectAuto, SelectClear, SelectGrow, SelectLayer, SelectInvert>(
      selectSubcommands);
  append<Select>(commandRegistry);
  append<LayerAll, LayerAuto, LayerCurrent, LayerDissolve, LayerFull, LayerHide, LayerSet>(
      layerSubcommands);
  append<Layer>(commandRegistry);
  append<About, Text, Folder, Stats, Parse, Atomize, Synthesize, Bubble>(commandRegistry);
  append<Version>(commandRegistry);
  append<Toggle>(commandRegistry);
}
