// What TAB offers for the line being edited: command names for its first word, doodle ids for
// every later one.
#ifndef WUMBIX_CLI_COMPLETE_LINE_H_
#define WUMBIX_CLI_COMPLETE_LINE_H_

#include <string>
#include <vector>

#include "cli/line_editor.h"
#include "cli/repl_session.h"

// The characters that end the word being completed, in their fixed order.
inline constexpr char COMPLETION_BREAKS[] = " \t\n\r\v\f=+*&^%$#@!/?<>;:`~'\"{}\\|";

// The completions of context, the line before the cursor: the names of the top-level commands in
// registry order when the word starts the line, else the node cache's ids in its order. Sets
// contextLen to the code points of the word, a backslash right before it included. With
// smartCase, a word without capitals matches in any case.
std::vector<LineEditor::Completion> completeLine(const std::string& context, int& contextLen,
                                                 const ReplSession& session, bool smartCase);

// True when the first length bytes of candidate and prefix agree (ASCII letters folded with
// ignoreCase); false when either is shorter than length; true for length 0 or less.
bool matchesPrefix(const std::string& candidate, const std::string& prefix, int length,
                   bool ignoreCase);

#endif  // WUMBIX_CLI_COMPLETE_LINE_H_
