/*
 * Checks that a ForegroundColor prints as a 24-bit foreground escape for any RGB triple except
 * black, which prints the reset sequence, and that printing through a Color reference chains with
 * other writes.
 */
#include "cli/color.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(ColorTest, PrintsA24BitSequenceOrTheResetForBlack) {
  struct Case {
    Color::ForegroundColor color;
    std::string text;
  };
  for (const auto& c :
       {Case{{0, 0, 0}, "\x1b[0m"}, Case{{0, 0, 1}, "\x1b[38;2;0;0;1m"},
        Case{{255, 0, 0}, "\x1b[38;2;255;0;0m"}, Case{{10, 200, 7}, "\x1b[38;2;10;200;7m"}}) {
    // The trace drops the leading escape byte so that the failure label prints readably.
    SCOPED_TRACE(c.text.substr(1));
    std::ostringstream out;
    out << c.color;
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(ColorTest, WritesChainThroughTheBaseClass) {
  const Color::Color& grey = COLOR_GREY;
  std::ostringstream out;
  out << grey << "x" << COLOR_RESET;
  EXPECT_EQ(out.str(), "\x1b[38;2;100;100;100mx\x1b[0m");
}

}  // namespace
