#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TerminalText::needsVisibleForm;
using TerminalText::quoted;
using TerminalText::visibleForm;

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(visibleForm(c.text), c.visible);
    EXPECT_EQ(needsVisibleForm(c.text), c.visible != c.text);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(quoted(c.text, false), c.plain);
    EXPECT_EQ(quoted(c.text, true), c.visible);
  }
}

}  // namespace
