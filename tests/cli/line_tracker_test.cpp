#include "cli/line_tracker.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(LineTrackerTest, MeasuresWhatTheCurrentLineShowsAndPassesEveryByteOn) {
  struct Case {
    std::string written;
    int width;
  };
  const std::vector<Case> cases = {
      {"Refresh Complete        \r", 24},
      // A carriage return goes back, but what it went back over still shows.
      {"Refreshing...         \rRefresh Complete        \r", 24},
      {"Long progress text\rshort", 18},
      {"done\n", 0},
      {"done\nab", 2},
      {"\xC3\xA4\xE2\x97\x8F", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.written));
    std::stringstream target;
    LineTracker tracker(target.rdbuf());
    std::ostream out(&tracker);
    // A piece, one byte, and the rest, as a stream's writes arrive.
    const std::size_t half = c.written.size() / 2;
    out << c.written.substr(0, half);
    out.put(c.written[half]);
    out << c.written.substr(half + 1) << std::flush;
    EXPECT_EQ(target.str(), c.written);
    EXPECT_EQ(tracker.width(), c.width);
    tracker.reset();
    EXPECT_EQ(tracker.width(), 0);
  }
}

}  // namespace
