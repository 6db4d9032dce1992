// What the program prints end to end, spelt out byte for byte, and helpers to cut its output.
#ifndef WUMBIX_TESTS_SUPPORT_REPL_TRANSCRIPT_H_
#define WUMBIX_TESTS_SUPPORT_REPL_TRANSCRIPT_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

// The colour escapes of grey text and of a return to the terminal's default.
inline const std::string GREY = "\x1b[38;2;100;100;100m";
inline const std::string RESET = "\x1b[0m";

// The parts joined into one string.
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (auto part : parts) text += part;
  return text;
}

// The answers to "help" and "version".
inline const std::string HELP_TEXT =
    "The help command is under construction. Visit https://wumbix.invalid/docs/commands/\n";
inline const std::string VERSION_TEXT =
    "wumbix cli 2025.alpha.5\nwumbixcore 2025.alpha.5\nnode cache 0.0\nhttps://wumbix.invalid/\n";

// The start-up's progress texts: loading, refreshing, done, and the blanking of the line.
inline const std::string LOADING = "Loading node cache...\rLoading connectome...\r";
inline const std::string REFRESHING = "Refreshing...         \r";
inline const std::string REFRESHED = "Refresh Complete        \r";
inline const std::string BLANKING = "\r" + std::string(21, ' ') + "\r";

// Everything a fresh workspace with an empty tree prints before its first prompt.
inline std::string startup(const TempDir& dir) {
  return LOADING + REFRESHING + REFRESHED + BLANKING + GREY + dir.path().string() + "\n" + RESET +
         " ● [origin]\n" + GREY + "layermask: " + RESET + RESET + ">>" + RESET + "[base]" + RESET +
         "<< " + RESET + "\n";
}

// The quit question, the input that declines it, and what a save prints.
inline const std::string QUIT_QUESTION = "Save changes before quitting? [y]/n: ";
inline const std::string QUIT_WITHOUT_SAVING = "q\nn\n";
inline const std::string SAVED = "\rSaving Wumbix...  \r\r                \rWumbix Saved\n";
// What a save prints that is refused because another state took the place of the one it read.
inline const std::string REFUSED_SAVE =
    "\rSaving Wumbix...  \r\r                \rError: could not save the workspace: the saved state "
    "changed since this wumbix read it, so nothing was saved\n";

// A failing command whose output stands apart: what follows it carries no frame.
inline const std::string MARKER = "import\n";
inline const std::string MARKER_OUT = "import: Argument parsing error 8\nTry 'help'.\n";

// The output after MARKER's text; "(no marker) " and all of it when the marker never printed.
inline std::string afterMarker(const std::string& out) {
  std::size_t at = out.find(MARKER_OUT);
  return at == std::string::npos ? "(no marker) " + out : out.substr(at + MARKER_OUT.size());
}

#endif  // WUMBIX_TESTS_SUPPORT_REPL_TRANSCRIPT_H_
