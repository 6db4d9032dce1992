/*
 * Checks the two information commands, help and version: run prints each one's fixed text, returns
 * OK and reads none of the words left on its stream, and matches accepts only each command's own
 * spellings of its word.
 */
#include "cli/commands/help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/repl_transcript.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Both run before the registry exists (from main), so they must need none of the shared objects.
TEST(HelpTest, InformationCommandsPrintTheirTextAndLeaveTheLineUnread) {
  struct Case {
    Command* command;
    std::string text;
  };
  Help help;
  Version version;
  for (const Case& c : {Case{&help, HELP_TEXT}, Case{&version, VERSION_TEXT}}) {
    SCOPED_TRACE(c.command->name());
    std::stringstream words("more words");
    CaptureStdout();
    EXPECT_EQ(c.command->run(words), OK);
    EXPECT_EQ(GetCapturedStdout(), c.text);
    std::string rest;
    // getline must still return the whole of "more words", which shows that run consumed nothing.
    std::getline(words, rest);
    EXPECT_EQ(rest, "more words");
  }
}

TEST(HelpTest, AnswersToItsWordsOnly) {
  Help help;
  Version version;
  // help takes its word in lower, capitalised and upper case, while a mixed case such as hElp is
  // refused; version takes no capitalised form at all.
  for (const char* word : {"help", "--help", "Help", "HELP"}) EXPECT_TRUE(help.matches(word));
  EXPECT_FALSE(help.matches("hElp"));
  for (const char* word : {"version", "--version"}) EXPECT_TRUE(version.matches(word));
  EXPECT_FALSE(version.matches("Version"));
}

}  // namespace
