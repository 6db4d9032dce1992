// The REPL's line editor: prompt, editing, history, completion and key bindings, on GNU readline
// when standard input is a terminal, and plain lines from std::cin when it is not.
#ifndef WUMBIX_CLI_LINE_EDITOR_H_
#define WUMBIX_CLI_LINE_EDITOR_H_

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LineEditor {
 public:
  enum class ActionResult { Continue };
  enum class InputStatus { Line, EndOfInput, Interrupted };

  struct Completion {
    std::string text;
  };

  // context: the line before the cursor; contextLen: in and out, the code points to replace.
  using CompletionCallback =
      std::function<std::vector<Completion>(const std::string& context, int& contextLen)>;
  using KeyAction = std::function<ActionResult(char32_t code)>;

  // Key codes, with the modifier bits added to a character or a special key's code.
  static constexpr char32_t MOD_CONTROL = 0x2000000;
  static constexpr char32_t MOD_META = 0x4000000;
  static constexpr char32_t KEY_PAGE_UP = 0x110001;
  static constexpr char32_t KEY_PAGE_DOWN = 0x110002;
  static constexpr char32_t KEY_DOWN = 0x110003;
  static constexpr char32_t KEY_UP = 0x110004;
  static constexpr char32_t KEY_CTRL_S = MOD_CONTROL + 'S';
  static constexpr char32_t KEY_CTRL_G = MOD_CONTROL + 'G';
  static constexpr char32_t KEY_CTRL_UP = MOD_CONTROL + KEY_UP;
  static constexpr char32_t KEY_CTRL_DOWN = MOD_CONTROL + KEY_DOWN;
  static constexpr char32_t KEY_META_K = MOD_META + 'K';
  static constexpr char32_t KEY_META_J = MOD_META + 'J';
  static constexpr char32_t KEY_META_H = MOD_META + 'H';
  static constexpr char32_t KEY_META_L = MOD_META + 'L';

  LineEditor();
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Reads one line. No line at the end of input or on Ctrl-C; status() tells which. On a terminal
  // the end of input ends only that read, so std::cin can still ask questions after it.
  std::optional<std::string> input(const std::string& prompt);
  InputStatus status() const;
  // True when standard input is a terminal and readline is used.
  bool isTerminal() const;

  // Writes text verbatim to standard output, after what the program wrote before.
  void print(const std::string& text);
  // Clears the screen when standard output is a terminal.
  void clearScreen();
  // While a line is being edited: draws text where the prompt stands (a multi-line frame goes
  // above the line). Otherwise nothing.
  void setPrompt(const std::string& prompt);
  // Hands the terminal to another program between two lines: flushes what was written and notes
  // the terminal's settings for reclaimTerminal. Nothing when standard input is no terminal.
  void releaseTerminal();
  // Takes the terminal back once that program ended: puts back the settings releaseTerminal
  // noted, which the program may have left changed, and reads the screen size again.
  void reclaimTerminal();
  // Returns 0: window size changes are followed while a line is edited without it.
  int installWindowChangeHandler();

  // History in the line editor's file format; plain one-line-per-entry files load too.
  void historyLoad(std::istream& in);
  void setMaxHistorySize(int size);
  void historyAdd(const std::string& line);
  bool historySync(const std::string& path);
  std::vector<std::string> history() const;

  void setCompletionCallback(CompletionCallback callback);
  void setWordBreakCharacters(const std::string& characters);
  void setCompletionCountCutoff(int count);
  void setDoubleTabCompletion(bool on);
  void setCompleteOnEmpty(bool on);
  void setBeepOnAmbiguousCompletion(bool on);
  void setNoColor(bool on);
  void setIgnoreCase(bool on);
  // Readline has no counterpart for these two; they are accepted and change nothing.
  void setMaxHintRows(int rows);
  void setIndentMultiline(bool on);

  // Binds a key code to an action; the code is mapped to the sequences terminals send for it.
  // A later binding of the same code replaces the earlier one.
  void bindKey(char32_t code, KeyAction action);

  // What TAB does with the candidates the callback returned for context: nothing (none),
  // replace the last replaceLength code points of the context with text, or list them all.
  struct CompletionStep {
    enum class Kind { None, Replace, List };
    Kind kind = Kind::None;
    int replaceLength = 0;
    std::string text;
    int commonLength = 0;  // code points that every candidate shares (for the list's colour)
  };
  // Case is ignored only when ignoreCase is set and the text to be completed has no capital.
  static CompletionStep planCompletion(const std::string& context, int contextLen,
                                       const std::vector<Completion>& candidates, bool ignoreCase);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

#endif  // WUMBIX_CLI_LINE_EDITOR_H_
