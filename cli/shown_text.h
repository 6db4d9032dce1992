// Ids and paths as wumbix prints them: a terminal gets their visible form, so that no name in the
// tree can drive it; a pipe or file gets their bytes as they are.
#ifndef WUMBIX_CLI_SHOWN_TEXT_H_
#define WUMBIX_CLI_SHOWN_TEXT_H_

#include <ostream>
#include <string_view>

// True when out writes to a terminal: std::cout and std::cerr as their descriptors say, any other
// stream never.
bool writesToTerminal(const std::ostream& out);

// Text from the tree on its way to a stream. It holds a view: write it in the expression that
// makes it.
struct ShownText {
  std::string_view text;
  bool quoted = false;
};

// text plainly, or in double quotes with a backslash before each double quote and backslash.
inline ShownText shown(std::string_view text) { return {text, false}; }
inline ShownText shownQuoted(std::string_view text) { return {text, true}; }

// Writes the text, in visible form (TerminalText::appendVisible) when out writes to a terminal.
std::ostream& operator<<(std::ostream& out, const ShownText& shown);

// Writes the text, in visible form when visible is set; for lists, which ask writesToTerminal once.
void writeShown(std::ostream& out, const ShownText& shown, bool visible);

#endif  // WUMBIX_CLI_SHOWN_TEXT_H_
