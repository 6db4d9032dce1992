// One REPL line on a small workspace, as the loop runs it: the word readers' rules hold for any
// text, and dispatching the line, then drawing the view, never crashes or escapes the guard.
// The input's first byte picks how the line starts: an odd byte puts a word of the command
// registry (the second byte helps pick it) before the rest, so that every registered command is
// reached, including commands added later. The line is the text up to the first line end; what
// follows answers the questions the line asks.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/app_state.h"
#include "cli/commands/registry.h"
#include "cli/repl.h"
#include "core/connectome_file.h"
#include "core/node_cache_file.h"
#include "core/workspace.h"
#include "tests/support/fd_redirect.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the text as one REPL line, as the loop hands it over.
void dispatch(AppState& app, const std::string& text) {
  app.session->lineStream = std::stringstream(text);
  dispatchLine(app.session->lineStream);
}

// A session loaded from dir and the registries built for it, as the REPL start leaves them.
AppState loadApp(const fs::path& dir, const std::shared_ptr<LineEditor>& editor) {
  AppState app;
  app.lineEditor = editor;
  app.session = std::make_shared<ReplSession>(dir);
  app.display = std::make_shared<ReplDisplayController>(app.session);
  std::string version;
  if (readNodeCache(app.session->nodeCache, dir, app.session->cacheTime, version) != OK ||
      readConnectome(app.session->connectome, dir) != OK) {
    std::abort();
  }
  commandRegistry.clear();
  selectSubcommands.clear();
  layerSubcommands.clear();
  registerCommands(app);
  dispatch(app, "refresh");
  dispatch(app, "layer base");
  return app;
}

// Standard output captured and standard input answering from a text while it lives.
class CapturedOutput {
 public:
  explicit CapturedOutput(const std::string& answers) : answers_(answers) {
    oldOut_ = std::cout.rdbuf(out_.rdbuf());
    oldIn_ = std::cin.rdbuf(answers_.rdbuf());
  }
  ~CapturedOutput() {
    std::cout.rdbuf(oldOut_);
    std::cin.rdbuf(oldIn_);
    std::cin.clear();
  }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::istringstream answers_;
  std::streambuf* oldOut_;
  std::streambuf* oldIn_;
};

// The template workspace, made once: a few files, an abstract doodle, a layer of links, saved;
// and a directory of stand-ins for the programs that commands start. Descriptor 0 is no
// terminal, wherever the run started, so that the line editor and the questions act as they do
// on piped input, and only the answers given are read.
struct Fixture {
  FdRedirect noTerminal{STDIN_FILENO, "/dev/null", O_RDONLY};
  TempDir root;
  fs::path templateDir = root / "template";
  fs::path workDir = root / "work";
  std::shared_ptr<LineEditor> editor = std::make_shared<LineEditor>();
  std::vector<std::string> words;  // every word and alias of the command registry

  Fixture() {
    root.write("template/README.txt", "A small tree.\n");
    root.write("template/notes/plan.md", "Plans.\n");
    root.write("template/notes/ideas.md", "Ideas.\n");
    root.write("template/src/main.cpp", "int main() {}\n");
    root.write("bin/xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(root / "bin/xdg-open", fs::perms::owner_all);
    std::string path = (root / "bin").string() + ":/usr/bin:/bin";
    setenv("PATH", path.c_str(), 1);
    setenv("EDITOR", "true", 1);
    setenv("HOME", root.path().c_str(), 1);
    if (initWorkspace(templateDir) != OK) std::abort();
    {
      CapturedOutput quiet("");
      AppState app = loadApp(templateDir, editor);
      for (const char* line : {"layer ideas", "new plan", "link plan plan.md",
                               "link plan README.txt", "link plan ideas.md", "save"}) {
        dispatch(app, line);
      }
    }
    for (const auto& command : commandRegistry) {
      words.push_back(command->name());
      for (const std::string& alias : command->aliases()) words.push_back(alias);
    }
  }

  // A fresh copy of the template, the process working in it.
  void reset() {
    std::error_code ec;
    fs::current_path(root.path(), ec);
    fs::remove_all(workDir, ec);
    fs::copy(templateDir, workDir, fs::copy_options::recursive, ec);
    if (ec) std::abort();
    fs::current_path(workDir, ec);
  }
};

Fixture& fixture() {
  static Fixture* made = new Fixture;  // lives as long as the process: the fuzzer never returns
  return *made;
}

// Joining the words that readWord gives with single blanks gives back the line, but for one
// trailing blank, which ends the last word without starting another.
void checkWordReader(const std::string& line) {
  std::istringstream stream(line);
  std::string joined;
  std::string word;
  bool first = true;
  while (readWord(stream, word)) {
    joined += (first ? "" : " ") + word;
    first = false;
  }
  if (joined != line && joined + " " != line) std::abort();
}

// A strict read succeeds only when every word is an id, and then gives exactly those words.
void checkDoodleSetReader(const std::string& line, const NodeCache& cache) {
  std::unordered_set<std::string> read;
  std::istringstream stream(line);
  ResultCode code = NormalCommand::readDoodleSet(stream, read);
  if (code != OK) return;
  std::istringstream again(line);
  std::unordered_set<std::string> words;
  for (std::string word; readWord(again, word);) {
    if (!cache.count(word)) std::abort();
    words.insert(word);
  }
  if (words != read) std::abort();
}

void checkArgumentSetReader(ReplSession& session, const std::string& line) {
  session.lineStream = std::stringstream(line);
  for (const std::string& id : session.readArgumentSet()) {
    if (id.empty() || !session.nodeCache.count(id)) std::abort();
  }
}

// The dispatcher's last guard writes "Error: " and an exception's message at a line's start;
// commands report a step refused on disk as "Error: could not ...", which is meant to read alike.
bool reachedTheGuard(const std::string& out) {
  for (std::size_t at = out.find("Error: "); at != std::string::npos;
       at = out.find("Error: ", at + 1)) {
    bool lineStart = at == 0 || out[at - 1] == '\n' || out[at - 1] == '\r';
    if (lineStart && out.compare(at, 17, "Error: could not ") != 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An odd first byte and the next one pick the registry's word; an even one starts the text.
  bool registryWord = size >= 2 && data[0] % 2 == 1;
  std::size_t skip = registryWord ? 2 : 1;
  if (size < skip) return 0;
  Fixture& f = fixture();
  std::string input(reinterpret_cast<const char*>(data) + skip, size - skip);
  std::size_t end = input.find('\n');
  std::string line = input.substr(0, end);
  std::string answers = end == std::string::npos ? "" : input.substr(end + 1);
  if (registryWord) {
    std::size_t pick = (data[0] >> 1) | std::size_t{data[1]} << 7;
    line = f.words[pick % f.words.size()] + " " + line;
  }
  checkWordReader(line);

  f.reset();
  CapturedOutput output(answers);
  {
    AppState app = loadApp(f.workDir, f.editor);
    checkDoodleSetReader(line, app.session->nodeCache);
    checkArgumentSetReader(*app.session, line);
    dispatch(app, line);
    ReplDisplayController& display = *app.display;
    if (display.redrawPending) display.render(display.view, app.session);
  }
  if (reachedTheGuard(output.text())) {
    std::cerr << output.text();
    std::abort();
  }
  return 0;
}
