// The three command registries and the builder that fills them.
#ifndef WUMBIX_CLI_COMMANDS_REGISTRY_H_
#define WUMBIX_CLI_COMMANDS_REGISTRY_H_

#include <memory>
#include <vector>

#include "cli/app_state.h"
#include "cli/commands/command.h"

using CommandRegistry = std::vector<std::unique_ptr<Command>>;

// Searched by the dispatcher in this order; completion lists the words in it.
extern CommandRegistry commandRegistry;
// Sub-commands of "select"; index 3 is the grow that Ctrl-G runs.
extern CommandRegistry selectSubcommands;
// Sub-commands of "layer", found by word only.
extern CommandRegistry layerSubcommands;

// Wires the command bases' statics to app's objects and creates every command, in the fixed
// order. Called once, after the state is loaded.
void registerCommands(AppState& app);

#endif  // WUMBIX_CLI_COMMANDS_REGISTRY_H_
