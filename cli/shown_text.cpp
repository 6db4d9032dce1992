/*
 * Prints tree text through TerminalText. operator<< asks on each write whether the stream is a
 * terminal, and writeShown does the writing for callers that ask once per list.
 */
#include "cli/shown_text.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/terminal_text.h"

bool writesToTerminal(const std::ostream& out) {
  // Only these two objects count; another stream that writes to the same descriptor gets the raw
  // bytes.
  if (&out == &std::cout) return isatty(STDOUT_FILENO);
  if (&out == &std::cerr) return isatty(STDERR_FILENO);
  return false;
}

std::ostream& operator<<(std::ostream& out, const ShownText& shown) {
  writeShown(out, shown, writesToTerminal(out));
  return out;
}

void writeShown(std::ostream& out, const ShownText& shown, bool visible) {
  if (shown.quoted) {
    out << TerminalText::quoted(shown.text, visible);
  } else if (visible && TerminalText::needsVisibleForm(shown.text)) {
    out << TerminalText::visibleForm(shown.text);
  } else {
    out << shown.text;
  }
}
