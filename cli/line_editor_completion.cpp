// TAB: what the completion callback's candidates make of the word before the cursor, and the
// list of them below the line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

// readline's headers need <cstdio> first.
#include <readline/readline.h>

#include "cli/line_editor.h"
#include "cli/line_editor_impl.h"
#include "cli/terminal_text.h"

namespace {

using TerminalText::countCodePoints;
using TerminalText::decode;
using TerminalText::displayWidth;
using TerminalText::encode;
using TerminalText::isContinuation;
using TerminalText::lower;
using TerminalText::splitCodePoints;
using TerminalText::tailOffset;
using TerminalText::visibleForm;

}  // namespace

// One candidate replaces the typed word whole; several replace it with the longest prefix they all
// share, counted in code points.
LineEditor::CompletionStep LineEditor::planCompletion(const std::string& context, int contextLen,
                                                      const std::vector<Completion>& candidates,
                                                      bool ignoreCase) {
  CompletionStep step;
  if (candidates.empty()) return step;
  // A contextLen beyond the context is cut to its length, and a negative one to 0.
  step.replaceLength = std::clamp(contextLen, 0, countCodePoints(context));
  if (candidates.size() == 1) {
    step.kind = CompletionStep::Kind::Replace;
    step.text = candidates[0].text;
    return step;
  }
  // typed is the word to be replaced: the last replaceLength code points of context.
  std::string_view typed =
      std::string_view(context).substr(tailOffset(context, step.replaceLength));
  bool foldCase = ignoreCase;
  for (auto point : splitCodePoints(typed)) {
    if (std::iswupper(static_cast<wint_t>(decode(point)))) foldCase = false;
  }
  auto same = [&](char32_t a, char32_t b) { return foldCase ? lower(a) == lower(b) : a == b; };

  std::vector<std::string_view> first = splitCodePoints(candidates[0].text);
  std::size_t common = first.size();
  // Each candidate can only shorten common; the first one, compared with itself, keeps it.
  for (const auto& candidate : candidates) {
    std::vector<std::string_view> points = splitCodePoints(candidate.text);
    std::size_t n = 0;
    while (n < common && n < points.size() && same(decode(points[n]), decode(first[n]))) ++n;
    common = n;
  }
  step.commonLength = static_cast<int>(common);
  // A shared prefix no longer than the typed word adds nothing, so TAB can only list: typed "se"
  // with "select" and "set" shares 2, List; with "select" and "selection" it shares 6, Replace.
  if (step.commonLength <= step.replaceLength) {
    step.kind = CompletionStep::Kind::List;
    return step;
  }
  // The prefix's bytes come from the byte-wise smallest candidate, lowered when case is folded:
  // typed "sel" with "Select" and "selection" becomes "select".
  const auto& smallest =
      std::min_element(candidates.begin(), candidates.end(),
                       [](const Completion& a, const Completion& b) { return a.text < b.text; })
          ->text;
  std::vector<std::string_view> points = splitCodePoints(smallest);
  for (std::size_t i = 0; i < common; ++i) {
    step.text += foldCase ? encode(lower(decode(points[i]))) : std::string(points[i]);
  }
  step.kind = CompletionStep::Kind::Replace;
  return step;
}

namespace {

// One undo group, so a single undo brings the typed word back; the cursor ends after text.
void replaceBeforeCursor(int codePoints, const std::string& text) {
  std::string_view before(rl_line_buffer, static_cast<std::size_t>(rl_point));
  int start = static_cast<int>(tailOffset(before, codePoints));
  rl_begin_undo_group();
  rl_delete_text(start, rl_point);
  rl_point = start;
  rl_insert_text(text.c_str());
  rl_end_undo_group();
}

// True when the user agreed to see all count candidates.
bool confirmLongList(std::size_t count) {
  std::fprintf(rl_outstream, "\nDisplay all %zu possibilities? (y or n)", count);
  std::fflush(rl_outstream);
  while (true) {
    int key = rl_read_key();
    if (key == 'y' || key == 'Y') return true;
    // 3 is Ctrl-C, which reaches readline as a key because the terminal's interrupt character is
    // disabled; any other key is ignored and the question waits.
    if (key == 'n' || key == 'N' || key == 3 || key == EOF) return false;
  }
}

// Waits at "--More--"; true to go on.
bool morePrompt() {
  std::fputs("--More--", rl_outstream);
  std::fflush(rl_outstream);
  int key = rl_read_key();
  std::fputs("\r\x1b[K", rl_outstream);
  // The marker's line is cleared before the list goes on or stops; any key but q, n, Ctrl-C or end
  // of input goes on.
  return key != 'q' && key != 'Q' && key != 'n' && key != 'N' && key != 3 && key != EOF;
}

std::string prefixColour() {
  const char* term = std::getenv("TERM");
  // A TERM naming 256 colours gets the bright colour code, any other the bold one.
  return term && std::strstr(term, "256") ? "\x1b[0;95m" : "\x1b[0;1;35m";
}

}  // namespace

void LineEditor::Impl::complete() {
  std::string context(rl_line_buffer, static_cast<std::size_t>(rl_point));
  // Without a callback, or on an empty line unless completeOnEmpty is set, TAB only rings the
  // bell.
  if (!completion || (context.empty() && !completeOnEmpty)) {
    rl_ding();
    return;
  }
  int length = 0;
  // Counts code points back from the cursor to the nearest ASCII word-break character, skipping
  // UTF-8 continuation bytes so that a two-byte letter counts once: with break " " and context
  // "set lé", length is 2.
  for (auto it = context.rbegin(); it != context.rend(); ++it) {
    auto c = static_cast<unsigned char>(*it);
    if (c < 0x80 && wordBreaks.find(static_cast<char>(c)) != std::string::npos) break;
    if (!isContinuation(c)) ++length;
  }
  // length is in and out: the callback may change it, and the plan uses the changed value.
  std::vector<Completion> candidates = completion(context, length);
  CompletionStep step = LineEditor::planCompletion(context, length, candidates, ignoreCase);
  switch (step.kind) {
    case CompletionStep::Kind::None:
      rl_ding();
      return;
    case CompletionStep::Kind::Replace:
      replaceBeforeCursor(step.replaceLength, step.text);
      return;
    case CompletionStep::Kind::List:
      // With doubleTab, an ambiguous word's first TAB only beeps (when enabled); the list comes
      // only when the command readline ran just before was this TAB too.
      if (doubleTab && rl_last_func != &LineEditor::Impl::completeKey) {
        if (beepOnAmbiguous) rl_ding();
        return;
      }
      if (beepOnAmbiguous) rl_ding();
      listCandidates(candidates, step.commonLength);
      return;
  }
}

namespace {

// text as the list shows it: in visible form on a terminal, which would act on its controls.
std::string listed(std::string_view text, bool visible) {
  return visible ? visibleForm(text) : std::string(text);
}

// A candidate with its first commonLength code points coloured (when colour is not empty).
std::string shownCandidate(const std::string& text, int commonLength, const std::string& colour,
                           bool visible) {
  // split is the byte offset after the first commonLength code points; when it is 0 no colour
  // codes are written.
  std::size_t split = tailOffset(text, countCodePoints(text) - commonLength);
  if (colour.empty() || split == 0) return listed(text, visible);
  const std::string_view whole(text);
  return colour + listed(whole.substr(0, split), visible) + "\x1b[0m" +
         listed(whole.substr(split), visible);
}

// Writes the candidates in columns of the given width, filled one column after the other, and
// pauses at every full screen.
void printColumns(const std::vector<LineEditor::Completion>& candidates, int commonLength,
                  const std::string& colour, std::size_t width, bool visible) {
  int screenHeight = 0, screenWidth = 0;
  rl_get_screen_size(&screenHeight, &screenWidth);
  // At least one column, even when a candidate is wider than the screen.
  std::size_t columns = std::max<std::size_t>(1, static_cast<std::size_t>(screenWidth) / width);
  // Filled column by column: 7 candidates in 3 columns make 3 rows, and row 0 holds candidates 0,
  // 3 and 6.
  std::size_t rows = (candidates.size() + columns - 1) / columns;
  // A page is the screen less the --More-- line; with no usable height it is longer than the list,
  // so it never pauses.
  std::size_t page = screenHeight > 1 ? static_cast<std::size_t>(screenHeight - 1) : rows + 1;
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0 && row % page == 0 && !morePrompt()) return;
    std::string line;
    for (std::size_t index = row; index < candidates.size(); index += rows) {
      const std::string& text = candidates[index].text;
      line += shownCandidate(text, commonLength, colour, visible);
      // The last candidate in a row gets no padding, so no line ends in blanks.
      bool lastInRow = index + rows >= candidates.size();
      if (!lastInRow) {
        // Padding is measured on the uncoloured shown form, since width counts display columns and
        // colour codes take none.
        line +=
            std::string(width - static_cast<std::size_t>(displayWidth(listed(text, visible))), ' ');
      }
    }
    std::fwrite(line.data(), 1, line.size(), rl_outstream);
    rl_crlf();
  }
}

}  // namespace

// Lists the candidates below the line being edited, then shows the line again.
void LineEditor::Impl::listCandidates(const std::vector<Completion>& candidates, int commonLength) {
  // The list starts below the whole line, not at the cursor; the cursor is put back afterwards.
  int point = rl_point;
  rl_point = rl_end;
  rl_redisplay();
  // Up to completionCutoff candidates are shown at once; more are shown only after the user says
  // yes.
  bool show =
      static_cast<int>(candidates.size()) <= completionCutoff || confirmLongList(candidates.size());
  rl_crlf();
  if (show) {
    // What is inserted stays the candidate's bytes; only the list shows the visible form.
    const bool visible = isatty(fileno(rl_outstream));
    std::size_t longest = 0;
    for (const auto& c : candidates) {
      longest = std::max(longest, static_cast<std::size_t>(displayWidth(listed(c.text, visible))));
    }
    printColumns(candidates, commonLength, noColor ? "" : prefixColour(), longest + 2, visible);
  }
  rl_point = point;
  rl_forced_update_display();
}
