#include "cli/line_editor.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

// readline's headers need <cstdio> first.
#include <readline/history.h>
#include <readline/readline.h>

#include "cli/interrupt.h"
#include "cli/line_editor_impl.h"
#include "cli/terminal_text.h"

namespace {

using TerminalText::escapeEnd;
using TerminalText::screenRows;
using TerminalText::stripEscapes;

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
    // Older xterms and some terminal emulators' defaults.
    {LineEditor::KEY_CTRL_UP, "\\e[5A", "\x1b[5A"},
    {LineEditor::KEY_CTRL_UP, "\\eO5A", "\x1bO5A"},
    {LineEditor::KEY_CTRL_DOWN, "\\e[5B", "\x1b[5B"},
    {LineEditor::KEY_CTRL_DOWN, "\\eO5B", "\x1bO5B"},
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

using Mode = LineEditor::Impl::Mode;

Mode detectMode() {
  if (!isatty(STDIN_FILENO)) return Mode::Plain;
  const char* term = std::getenv("TERM");
  std::string_view t = term ? term : "";
  if (t == "dumb" || t == "cons25" || t == "emacs") return Mode::DumbTerminal;
  return Mode::Readline;
}

// readline calls plain C functions, so the editor being used is found through this pointer.
LineEditor::Impl* active = nullptr;
// The tracker of the editor that watches std::cout, told about the bytes written around it.
LineTracker* outputTracker = nullptr;
// Readline's state is the process's own: it is set up once, at the first use that needs it.
bool readlineSetUp = false;
// Set when readline prepared the terminal again after a signal it handled itself, a stop among
// them: a stop that came while it was busy between keys is handled at its own checks, where the
// line is not shown again, and where no shell stops the program no continue follows to tell.
bool preparedAfterSignal = false;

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

// readline's own preparation, then Ctrl-S and Ctrl-C made into ordinary keys, and Ctrl-\ one
// that nothing is bound to. The suspend key keeps its signal: it suspends here as anywhere.
void prepareTerminal(int meta) {
  rl_prep_terminal(meta);
  int fd = fileno(rl_instream);
  termios t{};
  // At a line's start readline shows the line itself.
  preparedAfterSignal = RL_ISSTATE(RL_STATE_SIGHANDLER) != 0;
  if (tcgetattr(fd, &t) != 0) return;
  t.c_cc[VINTR] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON);
  tcsetattr(fd, TCSADRAIN, &t);
}

bool readlineCaughtSignal() { return rl_pending_signal() != 0; }

bool isStopSignal(int signal) {
  return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

// readline handles a stop itself: it puts the terminal back, stops, and prepares the terminal
// again once continued, but it leaves the screen as the shell left it, with the cursor on a line
// of its own after "fg" (or after its "^Z" where no shell stops it). The prompt and the line are
// shown there again.
void showLineAgain() {
  std::fputs("\r\x1b[K", rl_outstream);
  rl_forced_update_display();
  std::fflush(rl_outstream);
}

// readline's own reading of a key, except that a hangup or terminate ends the line as readline
// itself does for one it catches: it gets a read error and returns no line, and the terminal is
// put back on the way out. One noted before readline took over its handlers would otherwise
// leave it waiting for a key. A stop is let through here; after it, or after one readline let
// through at its own checks, the line is shown again before the next key. Any other signal
// readline caught is left to its own reading.
int readKey(FILE* stream) {
  while (true) {
    if (preparedAfterSignal) {
      preparedAfterSignal = false;
      forgetContinue();
      showLineAgain();
    }
    waitForInputUnlessEnding(fileno(stream), readlineCaughtSignal, showLineAgain);
    int caught = rl_pending_signal();
    if (endingSignal() != 0 || caught == SIGHUP || caught == SIGTERM) {
      return RL_ISSTATE(RL_STATE_READCMD) ? READERR : EOF;
    }
    if (!isStopSignal(caught)) return rl_getc(stream);
    rl_check_signals();  // stops; the terminal is prepared again, and the line shown at the top
  }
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
  if (readlineSetUp) return;
  readlineSetUp = true;
  std::setlocale(LC_CTYPE, "");
  rl_readline_name = "wumbix";
  rl_instream = stdin;
  rl_outstream = stdout;
  rl_prep_term_function = prepareTerminal;
  rl_getc_function = readKey;
  rl_change_environment = 0;
  rl_initialize();
  rl_variable_bind("enable-bracketed-paste", "off");
  // Every completion goes through our TAB command; readline's own completers find nothing.
  rl_attempted_completion_function = noCompletion;
  rl_completion_entry_function = noCandidate;
  bindInAllKeymaps("\\t", LineEditor::Impl::completeKey);
  bindInAllKeymaps("\\C-c", guarded<interrupt>);
  using_history();
}

void writeOut(std::string_view text) {
  std::cout.flush();
  if (outputTracker) outputTracker->note(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int terminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

int LineEditor::Impl::completeKey(int count, int key) {
  return guarded<completeCommand>(count, key);
}

// ---------------------------------------------------------------------------------------------
// Reading lines

// Ctrl-D on a terminal ends only the one read: the questions asked after a line (the quit
// question after Ctrl-D among them) must read the terminal again.
void LineEditor::Impl::forgetEndOfInput() {
  std::cin.clear();
  std::clearerr(stdin);
}

void LineEditor::Impl::startOnClearLine() {
  if (!tracker || tracker->width() == 0) return;
  // A terminal that can't be edited on may not know escape sequences either: blanks overwrite.
  int blanks = std::min(tracker->width(), terminalColumns() - 1);
  writeOut(mode == Mode::Readline ? "\r\x1b[K" : "\r" + std::string(blanks, ' ') + "\r");
  tracker->reset();
}

std::optional<std::string> LineEditor::Impl::readPlain(const std::string& prompt) {
  // Such a terminal would show the colour codes as text.
  if (mode == Mode::DumbTerminal) writeOut(stripEscapes(prompt));
  // A hangup or terminate ends a terminal's read as its end of input would; the REPL looks why.
  bool ended = mode == Mode::DumbTerminal && !waitForInputUnlessEnding(STDIN_FILENO);
  std::string line;
  if (!ended) std::getline(std::cin, line);
  if (ended || !std::cin.good()) {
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
// The public operations

LineEditor::LineEditor() : impl_(std::make_unique<Impl>()) {
  impl_->mode = detectMode();
  if (impl_->mode == Mode::Plain || !isatty(STDOUT_FILENO) || outputTracker) return;
  impl_->tracker = std::make_unique<LineTracker>(std::cout.rdbuf());
  std::cout.rdbuf(impl_->tracker.get());
  outputTracker = impl_->tracker.get();
}

LineEditor::~LineEditor() {
  if (active == impl_.get()) active = nullptr;
  if (impl_->tracker) {
    std::cout.flush();
    if (std::cout.rdbuf() == impl_->tracker.get()) std::cout.rdbuf(impl_->tracker->target());
    outputTracker = nullptr;
  }
}

std::optional<std::string> LineEditor::input(const std::string& prompt) {
  if (impl_->mode == Mode::Plain) return impl_->readPlain(prompt);
  impl_->forgetEndOfInput();
  impl_->startOnClearLine();
  std::optional<std::string> line =
      impl_->mode == Mode::Readline ? impl_->readEdited(prompt) : impl_->readPlain(prompt);
  // Ctrl-D leaves the cursor after the prompt; what follows (the quit question) needs a line.
  if (impl_->status == InputStatus::EndOfInput) writeOut("\n");
  // The typed line end, or the editor's own, ended the line.
  if (impl_->tracker) impl_->tracker->reset();
  impl_->forgetEndOfInput();
  return line;
}

LineEditor::InputStatus LineEditor::status() const { return impl_->status; }

bool LineEditor::isTerminal() const { return impl_->mode == Mode::Readline; }

void LineEditor::print(const std::string& text) {
  if (impl_->mode == Mode::DumbTerminal) {
    writeOut(stripEscapes(text));
    return;
  }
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
  if (!isatty(STDOUT_FILENO) || impl_->mode == Mode::DumbTerminal) return;
  writeOut(CLEAR_SCREEN);
  if (impl_->editing) rl_forced_update_display();
}

void LineEditor::setPrompt(const std::string& prompt) {
  if (impl_->editing) impl_->redrawWithPrompt(prompt);
}

void LineEditor::releaseTerminal() {
  writeOut("");
  impl_->releasedTerminal.reset();
  termios t{};
  if (impl_->mode != Mode::Plain && tcgetattr(STDIN_FILENO, &t) == 0) impl_->releasedTerminal = t;
}

void LineEditor::reclaimTerminal() {
  if (impl_->releasedTerminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &*impl_->releasedTerminal);
  impl_->releasedTerminal.reset();
  // Readline reads the size when it is set up; before that it has none to renew (and would
  // read it from a stream it has not been given yet).
  if (impl_->mode == Mode::Readline && readlineSetUp) rl_reset_screen_size();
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
