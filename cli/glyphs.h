// The glyphs, fills and marks of the drawn tree, named once so that the drawing and its tests read
// alike. All UTF-8.
#ifndef WUMBIX_CLI_GLYPHS_H_
#define WUMBIX_CLI_GLYPHS_H_

#include <cstdint>

inline constexpr const char* GLYPH_CIRCLE = "●";        // a doodle
inline constexpr const char* GLYPH_CIRCLE_LAYER = "○";  // a doodle that holds a nested layer
inline constexpr const char* GLYPH_CIRCLE_GONE = "◌";   // a selected id no doodle is behind
inline constexpr const char* GLYPH_CORNER_UP = "╭";     // a neighbour of the focus above it
inline constexpr const char* GLYPH_CORNER_DOWN = "╰";   // a neighbour of the focus below it
inline constexpr const char* GLYPH_CONNECTOR = "──";
inline constexpr const char* GLYPH_CONNECTOR_DASHED = "╶╶";
inline constexpr const char* GLYPH_STUB = " ╶──";  // a doodle two or more links away
inline constexpr const char* GLYPH_STUB_DASHED = " ╶╶╶";
inline constexpr const char* GLYPH_NO_STUB = "    ";  // a doodle the active layers don't reach
inline constexpr const char* GLYPH_TRUNK = " │ ";
inline constexpr const char* GLYPH_TRUNK_DASHED = " ╵ ";
inline constexpr const char* GLYPH_NO_TRUNK = "   ";
inline constexpr const char* INDENT_STEP = "   ";     // one level deeper
inline constexpr const char* SELECTION_MARK = " * ";  // after the name of a selected doodle

// Depth at which the layout puts the doodles it did not reach.
inline constexpr std::int16_t UNREACHED_DEPTH = 5;
// Doodles deeper than this are indented as at this depth: it keeps a frame linear in the number of
// doodles in view, where a long chain would otherwise indent quadratically many blanks.
inline constexpr std::int16_t MAX_INDENT_DEPTH = 100;

#endif  // WUMBIX_CLI_GLYPHS_H_
