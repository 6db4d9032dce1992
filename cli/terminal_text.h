// Text as a terminal shows it: UTF-8 read leniently (a code point starts at every byte that is not
// a continuation byte, so any byte string splits into code points and joins back unchanged), and
// the screen columns and rows that text takes.
#ifndef WUMBIX_CLI_TERMINAL_TEXT_H_
#define WUMBIX_CLI_TERMINAL_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TerminalText {

// True for a UTF-8 continuation byte (10xxxxxx); every other byte starts a code point.
bool isContinuation(unsigned char c);

// The code points of s in order, as views into s; joined they give s again.
std::vector<std::string_view> splitCodePoints(std::string_view s);

// The value of one code point as splitCodePoints returns it; point must not be empty. A point that
// is not UTF-8 (longer than its lead byte allows, or cut short), of whatever length, gives a value
// that means nothing.
char32_t decode(std::string_view point);

// The UTF-8 bytes of c.
std::string encode(char32_t c);

// c in lower case, as the C library's current locale maps it.
char32_t lower(char32_t c);

// The number of code points in s.
int countCodePoints(std::string_view s);

// The byte offset where the last n code points of s begin: 0 when s has no more than n, s.size()
// when n is 0 or less.
std::size_t tailOffset(std::string_view s, int n);

// The end of the escape sequence that starts at s[i] (an ESC): just past a CSI sequence's final
// byte, or past ESC and one character; never beyond s.size().
std::size_t escapeEnd(std::string_view s, std::size_t i);

// text without its escape sequences.
std::string stripEscapes(std::string_view text);

// Display columns of a terminal text: escape sequences take none, wide characters two.
int displayWidth(std::string_view s);

// True when s holds a byte that visibleForm rewrites: a C0 control (0x00-0x1F), DEL (0x7F), a C1
// control written as UTF-8 (0xC2 0x80-0x9F), a backslash, or a stray continuation byte (one that
// no lead byte claims: beyond the bytes its lead allows, or after a sequence cut short). A scan
// of s, so that text without them costs nothing more.
bool needsVisibleForm(std::string_view s);

// Appends s to out as a terminal can show it without acting on it: ESC as "\e", every other
// control byte (C0, DEL, both bytes of a C1 control) and every stray continuation byte as "\x"
// and two lower-case hex digits, a backslash as "\\", the rest unchanged. One form per byte, so
// the text can be read back.
void appendVisible(std::string& out, std::string_view s);

// s in that form.
std::string visibleForm(std::string_view s);

// s in double quotes with a backslash before every double quote and backslash in it; with visible
// set, its control bytes also in the form appendVisible writes.
std::string quoted(std::string_view s, bool visible);

// Rows of a screen columns wide (columns must be positive) that text takes, each of its lines at
// least one.
int screenRows(std::string_view text, int columns);

}  // namespace TerminalText

#endif  // WUMBIX_CLI_TERMINAL_TEXT_H_
