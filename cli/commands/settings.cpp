/*
 * Implements the "toggle", "stats" and "about" commands. Toggle splits its work: parsing picks a
 * pointer to one boolean in the display or session, and execution flips it. Stats and About each
 * build their whole text in a string stream and write it to std::cout at once.
 */
#include "cli/commands/settings.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "cli/settings.h"
#include "cli/shown_text.h"
#include "cli/terminal_text.h"

ResultCode Toggle::parseArguments(std::istream& arguments) {
  // The command object is reused from line to line, so the pointer is cleared first; otherwise a
  // failed parse would leave the previous line's flag in place.
  flag = nullptr;
  // A missing word is refused here, while an unknown word still parses as OK with no flag chosen,
  // so that case only fails in execute.
  if (!readWord(arguments, word)) return MISSING_ARGUMENT;
  // The match is exact, so "Color" chooses nothing.
  if (word == "color" || word == "colour") {
    flag = &display->color;
  } else if (word == "style" || word == "monochromestyle") {
    flag = &display->monochromeStyle;
  } else if (word == "redraw") {
    flag = &display->clearBeforeRedraw;
  } else if (word == "autoselect") {
    flag = &session->autoselect;
  } else if (word == "autorotate") {
    flag = &display->rotation.autorotate;
  }
  return OK;
}

ResultCode Toggle::execute() {
  // Execution only fails here, after parsing accepted a word that names no flag.
  if (flag == nullptr) return FAILED;
  *flag = !*flag;
  return OK;
}

namespace {

// The separator also serves as the four-blank indent of each item and as the trailing blanks
// before each section's line end.
const char* const SEPARATOR = "    ";

// Writes the items of one section, each after the separator, all on one line.
template <typename... Items>
void writeItems(std::ostream& out, const Items&... items) {
  ((out << SEPARATOR << items), ...);
}

std::string item(const std::string& label, const std::string& value) { return label + value; }

}  // namespace

// The counts are read once and reused: records appears both as the doodle count and as the
// internal count of [base].
ResultCode Stats::execute() {
  const std::string records = std::to_string(session->nodeCache.size());
  const std::string layers = std::to_string(session->connectome.layerNames().size());
  std::ostringstream out;
  out << "Node Cache\n----------\n";
  writeItems(out, item("Size (kB): ", "-"), item("Version: ", NODE_CACHE_VERSION),
             item("State: ", "dirty/clean"), item("Doodle Count: ", records),
             item("Abstract Doodle Count: ", "-"));
  out << SEPARATOR << "\nConnectome\n----------\n";
  writeItems(out, item("Size (kB): ", "-"), item("Layer Count: ", layers),
             item("Average Distance from [origin]: ", "-"), item("Height of [meta]: ", "-"),
             item("[meta] Internal Count: ", "-"), "Height of [base] : 0",
             item("[base] Internal Count: ", records),
             item("Next Biggest Internal Count: ", "-, -"),
             item("Smallest Internal Count: ", "-, -"), item("Average Internal Count: ", "-"));
  out << SEPARATOR << "\nWorking Directory\n-----------------\n"
      << "    Size (kB, excluding hidden items): -";
  writeItems(out, item("Occluded Items: ", "-"),
             item("Path: ", TerminalText::quoted(session->workingDirectory.native(),
                                                 writesToTerminal(std::cout))),
             item("Subdirectories: ", "-"));
  out << SEPARATOR << "\n";
  // The report is built in a string stream first, so it reaches the terminal in one write.
  std::cout << out.str() << std::flush;
  return OK;
}

namespace {

// A map of linked doodles around one that holds a map of its own.
const char* const BANNER_DRAWING[] = {
    "o───o───o", "│ ┌─┴─┐ │", "o─┤ o ├─o", "│ └─┬─┘ │", "o───o───o", "╰───────╯",
};

// The six banner lines, each indented by four blanks and padded to the width of the longest.
std::vector<std::string> bannerLines() {
  // Each entry is written beside the drawing row with the same index; empty entries at rows 0, 2
  // and 5 leave only the drawing.
  const std::string beside[] = {
      "", "Wumbix", "", std::string("Version ") + WUMBIX_VERSION + ", " + LICENSE_ID, HOME_PAGE_URL,
      "",
  };
  std::vector<std::string> lines;
  int width = 0;
  // The count 6 must match the number of rows in both BANNER_DRAWING and beside.
  for (int i = 0; i < 6; ++i) {
    std::string line = std::string("    ") + BANNER_DRAWING[i];
    if (!beside[i].empty()) line += "   " + beside[i];
    // The width is measured in code points, not bytes, because the box characters take several
    // bytes each in UTF-8; for example, "    o───o───o" counts 13 even though it is longer in
    // bytes.
    width = std::max(width, TerminalText::countCodePoints(line));
    lines.push_back(line);
  }
  // The width is the maximum, so every pad length is zero or more; the longest line gets none.
  for (auto& line : lines) line += std::string(width - TerminalText::countCodePoints(line), ' ');
  return lines;
}

const char* const DESCRIPTION =
    "Wumbix keeps nested mind-maps over the files of your working directory. It links files of "
    "any kind to each other and to ideas that have no file at all. Any doodle can hold a "
    "lower-level map for the details that belong to it. A higher-level map links those maps, so "
    "that the whole of a project stays in view.";

}  // namespace

void About::show() {
  std::ostringstream out;
  out << "\n";
  for (const auto& line : bannerLines()) out << line << "\n";
  out << "\n" << DESCRIPTION << "\n\n";
  out << "🐣 Get Started:    " << GET_STARTED_URL << "\n";
  out << "📚 Reference Info: " << REFERENCE_URL << "\n";
  out << "🪲 Report a Bug:   " << BUG_REPORT_URL << "\n";
  out << "🏅 Support Wumbix: " << SUPPORT_URL << "\n";
  out << "\n";
  std::cout << out.str() << std::flush;
  // Clearing the pending redraw keeps this text from being drawn over before the next command.
  display->redrawPending = false;
}
