/*
 * Finds the word before the cursor and offers command names when it starts the line, node-cache
 * ids otherwise, keeping those whose first bytes match it. The word's length goes back in code
 * points, and smartCase folds ASCII letters only for a word without capitals.
 */
#include "cli/complete_line.h"

#include <string_view>

#include "cli/commands/registry.h"

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Code points by their lead bytes; the bytes a lead byte announces are skipped unread.
int countLeadBytes(std::string_view text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    auto c = static_cast<unsigned char>(text[i]);
    // A lead byte of 0xF0 or more spans four bytes, 0xE0 three, 0xC0 two; any other byte counts as
    // one code point.
    i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  }
  return count;
}

bool hasCapital(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace

bool matchesPrefix(const std::string& candidate, const std::string& prefix, int length,
                   bool ignoreCase) {
  if (length > static_cast<int>(candidate.size()) || length > static_cast<int>(prefix.size())) {
    return false;
  }
  for (int i = 0; i < length; ++i) {
    char a = candidate[i], b = prefix[i];
    if (ignoreCase ? lowerAscii(a) != lowerAscii(b) : a != b) return false;
  }
  return true;
}

std::vector<LineEditor::Completion> completeLine(const std::string& context, int& contextLen,
                                                 const ReplSession& session, bool smartCase) {
  const std::string_view breaks(COMPLETION_BREAKS, sizeof COMPLETION_BREAKS - 1);
  std::size_t start = context.find_last_of(breaks);
  start = start == std::string::npos ? 0 : start + 1;
  // A backslash is itself a break, so for "t \ab" the last break sits at 2, start becomes 3, then
  // 2, and the prefix is "\ab".
  if (start > 0 && context[start - 1] == '\\') --start;
  const std::string prefix = context.substr(start);
  contextLen = countLeadBytes(prefix);
  const bool ignoreCase = smartCase && !hasCapital(prefix);
  const int length = static_cast<int>(prefix.size());

  std::vector<LineEditor::Completion> completions;
  auto offer = [&](const std::string& candidate) {
    if (matchesPrefix(candidate, prefix, length, ignoreCase)) completions.push_back({candidate});
  };
  // No break before the word means it is the line's first word.
  if (start == 0) {
    for (const auto& command : commandRegistry) offer(command->name());
  } else {
    for (const auto& [id, record] : session.nodeCache) offer(id);
  }
  return completions;
}
