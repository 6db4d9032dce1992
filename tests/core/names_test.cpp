/*
 * Checks that isAcceptableName refuses names that are empty, dot-only, contain a slash, NUL or
 * line end, or exceed 255 bytes, and that quotedName matches std::quoted output.
 */
#include "core/names.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(NamesTest, IsAcceptableNameRefusesNamesThatLeaveTheirDirectoryOrTheirLine) {
  using namespace std::string_literals;
  // Bytes count, not characters: 128 two-byte letters are 256 bytes.
  std::string umlauts;
  // 128 copies of a two-byte letter make 256 bytes, one past the 255 that std::string(255, 'x')
  // still passes.
  for (int i = 0; i < 128; ++i) umlauts += "ü";
  // The s suffix keeps the embedded NUL; a plain literal would stop at it, and "a\0b" would arrive
  // as "a".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"../x", false},
      {"/", false},
      {"x/", false},
      {"a\0b"s, false},
      {"\0"s, false},
      // No line of the layer or node-cache file can hold a line end.
      {"a\nb", false},
      {"\n", false},
      {"trailing\n", false},
      {"notes.txt", true},
      {"...", true},
      {".hidden", true},
      {"a..b", true},
      {"with space", true},
      {"back\\slash", true},
      {"ü", true},
      {std::string(255, 'x'), true},
      {std::string(256, 'x'), false},
      {umlauts, false},
  };
  for (const auto& [name, acceptable] : cases) {
    // quotedName in the message shows empty names and exact bytes between quotes.
    EXPECT_EQ(isAcceptableName(name), acceptable) << quotedName(name);
  }
}

TEST(NamesTest, QuotedNameEscapesQuotesAndBackslashesLikeStdQuoted) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},         {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"}, {"back\\slash", R"("back\\slash")"},
      {"\\\"", R"("\\\"")"}, {"../x", R"("../x")"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(quotedName(name), expected) << name;
    std::ostringstream standard;
    // std::quoted with its defaults delimits with a double quote and escapes quotes and
    // backslashes with a backslash, the same rule quotedName must follow.
    standard << std::quoted(name);
    EXPECT_EQ(quotedName(name), standard.str()) << name;
  }
}

}  // namespace
