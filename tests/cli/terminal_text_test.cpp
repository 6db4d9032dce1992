#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using TerminalText::countCodePoints;
using TerminalText::displayWidth;
using TerminalText::needsVisibleForm;
using TerminalText::quoted;
using TerminalText::visibleForm;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(TerminalTextTest, VisibleFormWritesEachControlByteOneWay) {
  struct Case {
    std::string text;
    std::string visible;
  };
  const std::vector<Case> cases = {
      {"plain-name.md", "plain-name.md"},
      {"", ""},
      // Printable UTF-8 stays, also where its lead byte is that of the C1 controls (U+00A0).
      {"caf\xc3\xa9 \xe2\x97\x8f \xc2\xa0", "caf\xc3\xa9 \xe2\x97\x8f \xc2\xa0"},
      {"x\x1b]2;TITLE\x07\x1b[2J.md", "x\\e]2;TITLE\\x07\\e[2J.md"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\r\n\x1f", "\\x09\\x0d\\x0a\\x1f"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      // A backslash is doubled, so that "\e" in the form is always ESC and never the name's text.
      {"a\\e", "a\\\\e"},
      {"\\\x1b", "\\\\\\e"},
      // A lead byte at the end has nothing to form a C1 control with.
      {"end\xc2", "end\xc2"},
      // Longer names are scanned eight bytes at a time: each kind at either end of a block,
      // across two, and behind a lead byte that opens no C1 control.
      {"0123456\x1b", "0123456\\e"},
      {"01234567\x7f", "01234567\\x7f"},
      {"\\1234567abcdefgh", "\\\\1234567abcdefgh"},
      {"0123456\xc2\x85 and on", "0123456\\xc2\\x85 and on"},
      {"01234567abcdef\x01h", "01234567abcdef\\x01h"},
      {"\xc2\xa9 2026 \xc2\xb0 long enough", "\xc2\xa9 2026 \xc2\xb0 long enough"},
      {"a plain name of some length.md", "a plain name of some length.md"},
      // A continuation byte that no lead byte claims, whatever its value: alone, after ASCII,
      // past the bytes its lead allows, or after a sequence cut short. 0x9b alone is CSI to a
      // terminal in 8-bit mode, so "\x9bK" would erase a line.
      {"\x9bK", "\\x9bK"},
      {"\xbf", "\\xbf"},
      {"a\x9b\x80", "a\\x9b\\x80"},
      {"caf\xc3\xa9\xa9.md", "caf\xc3\xa9\\xa9.md"},
      {"\xc2\x9b\x9b", "\\xc2\\x9b\\x9b"},
      {"\xe2\x9bz", "\xe2\\x9bz"},
      {"\xf0\x9f\x98", "\xf0\\x9f\\x98"},
      {"\xc3" + std::string(40, '\x80') + ".md", "\xc3\x80" + repeat("\\x80", 39) + ".md"},
      // Sequences whose continuation bytes lie in 0x80-0x9f, and bytes that open no sequence.
      {"\xe2\x80\x99 \xf0\x9f\x98\x80", "\xe2\x80\x99 \xf0\x9f\x98\x80"},
      {"\xf8\xff", "\xf8\xff"},
      {"01234567\x9b", "01234567\\x9b"},
      {"\xe2\x80\x99s long enough to take two blocks",
       "\xe2\x80\x99s long enough to take two blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(visibleForm(c.text), c.visible);
    EXPECT_EQ(needsVisibleForm(c.text), c.visible != c.text);
  }
}

// A lead byte followed by far more continuation bytes than it allows, as a file name can hold:
// its width is defined as it is, two columns at most a code point, and exact in visible form.
TEST(TerminalTextTest, TheWidthOfANameThatIsNotUtf8IsDefinedAndInVisibleFormExact) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  struct Case {
    std::string name;
    int visibleWidth;
  };
  const std::vector<Case> cases = {
      {"\xc3" + std::string(40, '\x80') + ".md", 1 + 39 * 4 + 3},
      {"\xe2\x97\x8f" + std::string(33, '\xbf'), 1 + 32 * 4 + 4},
      {"a" + std::string(64, '\x9b'), 1 + 64 * 4},
      {std::string(40, '\x80'), 40 * 4},
      {"\xf0\x9f\x98\x80 ok", 2 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_LE(displayWidth(c.name), 2 * countCodePoints(c.name));
    EXPECT_EQ(displayWidth(visibleForm(c.name)), c.visibleWidth);
  }
}

// Bytes in 0x80-0x9f that belong to no valid UTF-8 sequence: an overlong form, a surrogate, a
// code point past U+10FFFF. A terminal in 8-bit mode takes each for a C1 control (0x9b is CSI).
TEST(TerminalTextTest, NoByteOfAnInvalidSequenceReachesTheTerminalAsAC1Control) {
  const std::vector<std::string> names = {
      "a\xc0\x9b"
      "2J.md",                 // overlong ESC
      "b\xc1\x9b.md",          // overlong, lead 0xc1
      "c\xe0\x80\x9bK.md",     // overlong three bytes
      "d\xed\xa0\x9b.md",      // surrogate
      "e\xf0\x80\x80\x9b.md",  // overlong four bytes
      "f\xf4\x90\x80\x9b.md",  // past U+10FFFF
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::string shown = visibleForm(name);
    for (char c : shown) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE(byte >= 0x80 && byte <= 0x9f) << testing::PrintToString(shown);
    }
    EXPECT_TRUE(needsVisibleForm(name));
  }
}

TEST(TerminalTextTest, QuotedEscapesQuotesAndBackslashesAndOnATerminalControlsToo) {
  struct Case {
    std::string text;
    std::string plain;
    std::string visible;
  };
  const std::vector<Case> cases = {
      {"notes/plan.md", "\"notes/plan.md\"", "\"notes/plan.md\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\"", "\"say \\\"hi\\\"\\\\\""},
      {"x\x1b[2J\x07\xc2\x9b.md", "\"x\x1b[2J\x07\xc2\x9b.md\"", "\"x\\e[2J\\x07\\xc2\\x9b.md\""},
      {"a\x9b\"\xc3\xa9", "\"a\x9b\\\"\xc3\xa9\"", "\"a\\x9b\\\"\xc3\xa9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(quoted(c.text, false), c.plain);
    EXPECT_EQ(quoted(c.text, true), c.visible);
  }
}

}  // namespace
