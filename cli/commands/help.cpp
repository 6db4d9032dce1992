/*
 * Prints fixed text: help points to the commands page, and version lists the version constants
 * followed by the home page.
 */
#include "cli/commands/help.h"

#include <iostream>

#include "cli/settings.h"

ResultCode Help::execute() {
  std::cout << "The help command is under construction. Visit " << COMMANDS_PAGE_URL << "\n";
  return OK;
}

ResultCode Version::execute() {
  std::cout << "wumbix cli " << WUMBIX_VERSION << std::endl;
  std::cout << "wumbixcore " << WUMBIX_VERSION << std::endl;
  std::cout << "node cache " << NODE_CACHE_VERSION << std::endl;
  std::cout << HOME_PAGE_URL << std::endl;
  return OK;
}
