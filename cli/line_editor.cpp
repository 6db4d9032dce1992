#include "cli/line_editor.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <iostream>
#include <map>
#include <string_view>

// readline's headers need <cstdio> first.
#include <readline/history.h>
#include <readline/readline.h>

#include "cli/line_editor_history.h"
#include "cli/terminal_text.h"

namespace {

using TerminalText::countCodePoints;
using TerminalText::decode;
using TerminalText::displayWidth;
using TerminalText::encode;
using TerminalText::escapeEnd;
using TerminalText::isContinuation;
using TerminalText::lower;
using TerminalText::screenRows;
using TerminalText::splitCodePoints;
using TerminalText::tailOffset;

// Wraps each escape sequence in readline's invisible-text markers, so that it measures the prompt
// as the terminal shows it; the markers themselves are never written.
std::string markInvisible(std::string_view prompt) {
  std::string out;
  for (std::size_t i = 0; i < prompt.size();) {
    if (prompt[i] != '\x1b') {
      out += prompt[i++];
      continue;
    }
    std::size_t end = escapeEnd(prompt, i);
    out += RL_PROMPT_START_IGNORE;
    out.append(prompt.substr(i, end - i));
    out += RL_PROMPT_END_IGNORE;
    i = end;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Key sequences: the bytes each bound key sends, written both as readline binds them and raw.

struct KeySequence {
  char32_t code;
  const char* notation;
  std::string_view bytes;
};

constexpr KeySequence KEY_SEQUENCES[] = {
    {LineEditor::KEY_CTRL_S, "\\C-s", "\x13"},
    {LineEditor::KEY_CTRL_G, "\\C-g", "\x07"},
    {LineEditor::KEY_CTRL_UP, "\\e[1;5A", "\x1b[1;5A"},
    {LineEditor::KEY_CTRL_UP, "\\eOa", "\x1bOa"},
    {LineEditor::KEY_CTRL_DOWN, "\\e[1;5B", "\x1b[1;5B"},
    {LineEditor::KEY_CTRL_DOWN, "\\eOb", "\x1bOb"},
    {LineEditor::KEY_META_K, "\\ek", "\x1bk"},
    {LineEditor::KEY_META_K, "\\eK", "\x1bK"},
    {LineEditor::KEY_META_J, "\\ej", "\x1bj"},
    {LineEditor::KEY_META_J, "\\eJ", "\x1bJ"},
    {LineEditor::KEY_META_H, "\\eh", "\x1bh"},
    {LineEditor::KEY_META_H, "\\eH", "\x1bH"},
    {LineEditor::KEY_META_L, "\\el", "\x1bl"},
    {LineEditor::KEY_META_L, "\\eL", "\x1bL"},
    {LineEditor::KEY_PAGE_DOWN, "\\e[6~", "\x1b[6~"},
    {LineEditor::KEY_PAGE_UP, "\\e[5~", "\x1b[5~"},
};

constexpr const char* KEYMAPS[] = {"emacs", "vi-insert", "vi-command"};

constexpr std::string_view CLEAR_SCREEN = "\033c\033[H\033[2J\033[0m";

enum class Mode { Plain, DumbTerminal, Readline };

Mode detectMode() {
  if (!isatty(STDIN_FILENO)) return Mode::Plain;
  const char* term = std::getenv("TERM");
  std::string_view t = term ? term : "";
  if (t == "dumb" || t == "cons25" || t == "emacs") return Mode::DumbTerminal;
  return Mode::Readline;
}

}  // namespace

struct LineEditor::Impl {
  Mode mode = Mode::Plain;
  InputStatus status = InputStatus::Line;
  HistoryModel history;
  CompletionCallback completion;
  std::string wordBreaks = " \t\n\v\f\a\b\r`~!@#$%^&*()-=+[{]}\\|;:'\",<.>/?";
  int completionCutoff = 100;
  bool doubleTab = false;
  bool completeOnEmpty = true;
  bool beepOnAmbiguous = false;
  bool noColor = false;
  bool ignoreCase = false;
  std::map<char32_t, KeyAction> actions;
  bool editing = false;
  bool interrupted = false;

  void forgetEndOfInput();
  std::optional<std::string> readPlain(const std::string& prompt);
  std::optional<std::string> readEdited(const std::string& prompt);
  void redrawWithPrompt(const std::string& prompt);
  void complete();
  void listCandidates(const std::vector<Completion>& candidates, int commonLength);
};

namespace {

// readline calls plain C functions, so the editor being used is found through this pointer.
LineEditor::Impl* active = nullptr;

// No exception may unwind through readline's C frames.
template <void (*F)()>
int guarded(int, int) {
  try {
    F();
  } catch (...) {
  }
  return 0;
}

void runKeyAction() {
  std::string_view sequence(rl_executing_keyseq, static_cast<std::size_t>(rl_key_sequence_length));
  for (const auto& key : KEY_SEQUENCES) {
    if (key.bytes != sequence) continue;
    auto it = active->actions.find(key.code);
    if (it != active->actions.end() && it->second) it->second(key.code);
    return;
  }
}

void interrupt() {
  rl_point = rl_end;
  rl_redisplay();
  std::fputs("^C\r\n", rl_outstream);
  std::fflush(rl_outstream);
  active->interrupted = true;
  rl_done = 1;
}

void completeCommand() { active->complete(); }

// readline's own preparation, then Ctrl-S and Ctrl-C made into ordinary keys.
void prepareTerminal(int meta) {
  rl_prep_terminal(meta);
  int fd = fileno(rl_instream);
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON);
  tcsetattr(fd, TCSADRAIN, &t);
}

char** noCompletion(const char*, int, int) {
  rl_attempted_completion_over = 1;
  return nullptr;
}

char* noCandidate(const char*, int) { return nullptr; }

void bindInAllKeymaps(const char* sequence, rl_command_func_t* command) {
  for (const char* name : KEYMAPS) {
    if (Keymap map = rl_get_keymap_by_name(name)) rl_bind_keyseq_in_map(sequence, command, map);
  }
}

void bindSequences(char32_t code) {
  for (const auto& key : KEY_SEQUENCES) {
    if (key.code == code) bindInAllKeymaps(key.notation, guarded<runKeyAction>);
  }
}

void initialiseReadline() {
  static bool done = false;
  if (done) return;
  done = true;
  std::setlocale(LC_CTYPE, "");
  rl_readline_name = "wumbix";
  rl_instream = stdin;
  rl_outstream = stdout;
  rl_prep_term_function = prepareTerminal;
  rl_change_environment = 0;
  rl_initialize();
  rl_variable_bind("enable-bracketed-paste", "off");
  // Every completion goes through our TAB command; readline's own completers find nothing.
  rl_attempted_completion_function = noCompletion;
  rl_completion_entry_function = noCandidate;
  bindInAllKeymaps("\\t", guarded<completeCommand>);
  bindInAllKeymaps("\\C-c", guarded<interrupt>);
  using_history();
}

void writeOut(std::string_view text) {
  std::cout.flush();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading lines

// Ctrl-D on a terminal ends only the one read: the questions asked after a line (the quit
// question after Ctrl-D among them) must read the terminal again.
void LineEditor::Impl::forgetEndOfInput() {
  std::cin.clear();
  std::clearerr(stdin);
}

std::optional<std::string> LineEditor::Impl::readPlain(const std::string& prompt) {
  if (mode == Mode::DumbTerminal) writeOut(prompt);
  std::string line;
  std::getline(std::cin, line);
  if (!std::cin.good()) {
    status = InputStatus::EndOfInput;
    return std::nullopt;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  status = InputStatus::Line;
  return line;
}

std::optional<std::string> LineEditor::Impl::readEdited(const std::string& prompt) {
  initialiseReadline();
  writeOut("");
  // Unlike clear_history(), this also frees the undo lists of history lines edited last time.
  rl_clear_history();
  for (const auto& text : history.texts()) add_history(text.c_str());
  using_history();

  active = this;
  editing = true;
  interrupted = false;
  char* raw = readline(markInvisible(prompt).c_str());
  editing = false;
  if (raw == nullptr) {
    status = InputStatus::EndOfInput;
    return std::nullopt;
  }
  std::string line(raw);
  std::free(raw);
  if (interrupted) {
    status = InputStatus::Interrupted;
    return std::nullopt;
  }
  status = InputStatus::Line;
  return line;
}

// Paints the part of prompt up to its last line end over the rows above the line being edited,
// so that repeated calls with frames of one height redraw it in place, and shows the last line
// as the prompt. The text and the cursor of the line are kept.
void LineEditor::Impl::redrawWithPrompt(const std::string& prompt) {
  std::size_t split = prompt.rfind('\n');
  std::string head = split == std::string::npos ? "" : prompt.substr(0, split + 1);
  std::string last = split == std::string::npos ? prompt : prompt.substr(split + 1);
  int rows = 0, columns = 0;
  rl_get_screen_size(&rows, &columns);
  int up = screenRows(head, std::max(columns, 1));

  std::cout.flush();
  rl_clear_visible_line();
  if (up > 0) std::fprintf(rl_outstream, "\x1b[%dA", up);
  std::fputs("\r\x1b[J", rl_outstream);
  std::fputs(head.c_str(), rl_outstream);
  rl_set_prompt(markInvisible(last).c_str());
  rl_on_new_line();
  rl_redisplay();
  std::fflush(rl_outstream);
}

// ---------------------------------------------------------------------------------------------
// Completion

LineEditor::CompletionStep LineEditor::planCompletion(const std::string& context, int contextLen,
                                                      const std::vector<Completion>& candidates,
                                                      bool ignoreCase) {
  CompletionStep step;
  if (candidates.empty()) return step;
  step.replaceLength = std::clamp(contextLen, 0, countCodePoints(context));
  if (candidates.size() == 1) {
    step.kind = CompletionStep::Kind::Replace;
    step.text = candidates[0].text;
    return step;
  }
  std::string_view typed =
      std::string_view(context).substr(tailOffset(context, step.replaceLength));
  bool foldCase = ignoreCase;
  for (auto point : splitCodePoints(typed)) {
    if (std::iswupper(static_cast<wint_t>(decode(point)))) foldCase = false;
  }
  auto same = [&](char32_t a, char32_t b) { return foldCase ? lower(a) == lower(b) : a == b; };

  std::vector<std::string_view> first = splitCodePoints(candidates[0].text);
  std::size_t common = first.size();
  for (const auto& candidate : candidates) {
    std::vector<std::string_view> points = splitCodePoints(candidate.text);
    std::size_t n = 0;
    while (n < common && n < points.size() && same(decode(points[n]), decode(first[n]))) ++n;
    common = n;
  }
  step.commonLength = static_cast<int>(common);
  if (step.commonLength <= step.replaceLength) {
    step.kind = CompletionStep::Kind::List;
    return step;
  }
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
    if (key == 'n' || key == 'N' || key == 3 || key == EOF) return false;
  }
}

// Waits at "--More--"; true to go on.
bool morePrompt() {
  std::fputs("--More--", rl_outstream);
  std::fflush(rl_outstream);
  int key = rl_read_key();
  std::fputs("\r\x1b[K", rl_outstream);
  return key != 'q' && key != 'Q' && key != 'n' && key != 'N' && key != 3 && key != EOF;
}

std::string prefixColour() {
  const char* term = std::getenv("TERM");
  return term && std::strstr(term, "256") ? "\x1b[0;95m" : "\x1b[0;1;35m";
}

}  // namespace

void LineEditor::Impl::complete() {
  std::string context(rl_line_buffer, static_cast<std::size_t>(rl_point));
  if (!completion || (context.empty() && !completeOnEmpty)) {
    rl_ding();
    return;
  }
  int length = 0;
  for (auto it = context.rbegin(); it != context.rend(); ++it) {
    auto c = static_cast<unsigned char>(*it);
    if (c < 0x80 && wordBreaks.find(static_cast<char>(c)) != std::string::npos) break;
    if (!isContinuation(c)) ++length;
  }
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
      if (doubleTab && rl_last_func != guarded<completeCommand>) {
        if (beepOnAmbiguous) rl_ding();
        return;
      }
      if (beepOnAmbiguous) rl_ding();
      listCandidates(candidates, step.commonLength);
      return;
  }
}

namespace {

// A candidate with its first commonLength code points coloured (when colour is not empty).
std::string shownCandidate(const std::string& text, int commonLength, const std::string& colour) {
  std::size_t split = tailOffset(text, countCodePoints(text) - commonLength);
  if (colour.empty() || split == 0) return text;
  return colour + text.substr(0, split) + "\x1b[0m" + text.substr(split);
}

// Writes the candidates in columns of the given width, filled one column after the other, and
// pauses at every full screen.
void printColumns(const std::vector<LineEditor::Completion>& candidates, int commonLength,
                  const std::string& colour, std::size_t width) {
  int screenHeight = 0, screenWidth = 0;
  rl_get_screen_size(&screenHeight, &screenWidth);
  std::size_t columns = std::max<std::size_t>(1, static_cast<std::size_t>(screenWidth) / width);
  std::size_t rows = (candidates.size() + columns - 1) / columns;
  std::size_t page = screenHeight > 1 ? static_cast<std::size_t>(screenHeight - 1) : rows + 1;
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0 && row % page == 0 && !morePrompt()) return;
    std::string line;
    for (std::size_t index = row; index < candidates.size(); index += rows) {
      const std::string& text = candidates[index].text;
      line += shownCandidate(text, commonLength, colour);
      bool lastInRow = index + rows >= candidates.size();
      if (!lastInRow)
        line += std::string(width - static_cast<std::size_t>(displayWidth(text)), ' ');
    }
    std::fwrite(line.data(), 1, line.size(), rl_outstream);
    rl_crlf();
  }
}

}  // namespace

// Lists the candidates below the line being edited, then shows the line again.
void LineEditor::Impl::listCandidates(const std::vector<Completion>& candidates, int commonLength) {
  int point = rl_point;
  rl_point = rl_end;
  rl_redisplay();
  bool show =
      static_cast<int>(candidates.size()) <= completionCutoff || confirmLongList(candidates.size());
  rl_crlf();
  if (show) {
    std::size_t longest = 0;
    for (const auto& c : candidates) {
      longest = std::max(longest, static_cast<std::size_t>(displayWidth(c.text)));
    }
    printColumns(candidates, commonLength, noColor ? "" : prefixColour(), longest + 2);
  }
  rl_point = point;
  rl_forced_update_display();
}

// ---------------------------------------------------------------------------------------------
// The public operations

LineEditor::LineEditor() : impl_(std::make_unique<Impl>()) { impl_->mode = detectMode(); }

LineEditor::~LineEditor() {
  if (active == impl_.get()) active = nullptr;
}

std::optional<std::string> LineEditor::input(const std::string& prompt) {
  if (impl_->mode == Mode::Plain) return impl_->readPlain(prompt);
  impl_->forgetEndOfInput();
  std::optional<std::string> line =
      impl_->mode == Mode::Readline ? impl_->readEdited(prompt) : impl_->readPlain(prompt);
  impl_->forgetEndOfInput();
  return line;
}

LineEditor::InputStatus LineEditor::status() const { return impl_->status; }

bool LineEditor::isTerminal() const { return impl_->mode == Mode::Readline; }

void LineEditor::print(const std::string& text) {
  if (!impl_->editing) {
    writeOut(text);
    return;
  }
  rl_clear_visible_line();
  std::fwrite(text.data(), 1, text.size(), rl_outstream);
  if (!text.empty() && text.back() != '\n') rl_crlf();
  rl_on_new_line();
  rl_redisplay();
  std::fflush(rl_outstream);
}

void LineEditor::clearScreen() {
  if (!isatty(STDOUT_FILENO)) return;
  writeOut(CLEAR_SCREEN);
  if (impl_->editing) rl_forced_update_display();
}

void LineEditor::setPrompt(const std::string& prompt) {
  if (impl_->editing) impl_->redrawWithPrompt(prompt);
}

int LineEditor::installWindowChangeHandler() { return 0; }

void LineEditor::historyLoad(std::istream& in) { impl_->history.load(in); }

void LineEditor::setMaxHistorySize(int size) { impl_->history.setMaxSize(size); }

void LineEditor::historyAdd(const std::string& line) { impl_->history.add(line); }

bool LineEditor::historySync(const std::string& path) { return impl_->history.sync(path); }

std::vector<std::string> LineEditor::history() const { return impl_->history.texts(); }

void LineEditor::setCompletionCallback(CompletionCallback callback) {
  impl_->completion = std::move(callback);
}

void LineEditor::setWordBreakCharacters(const std::string& characters) {
  impl_->wordBreaks = characters;
}

void LineEditor::setCompletionCountCutoff(int count) { impl_->completionCutoff = count; }

void LineEditor::setDoubleTabCompletion(bool on) { impl_->doubleTab = on; }

void LineEditor::setCompleteOnEmpty(bool on) { impl_->completeOnEmpty = on; }

void LineEditor::setBeepOnAmbiguousCompletion(bool on) { impl_->beepOnAmbiguous = on; }

void LineEditor::setNoColor(bool on) { impl_->noColor = on; }

void LineEditor::setIgnoreCase(bool on) { impl_->ignoreCase = on; }

void LineEditor::setMaxHintRows(int) {}

void LineEditor::setIndentMultiline(bool) {}

void LineEditor::bindKey(char32_t code, KeyAction action) {
  impl_->actions[code] = std::move(action);
  if (impl_->mode != Mode::Readline) return;
  initialiseReadline();
  bindSequences(code);
}
