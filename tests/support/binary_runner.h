// Runs the built wumbix binary in a directory with piped standard input.
#ifndef WUMBIX_TESTS_SUPPORT_BINARY_RUNNER_H_
#define WUMBIX_TESTS_SUPPORT_BINARY_RUNNER_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status as the shell sees it (0..255); -1 when killed by a signal
};

// The path of the built binary.
std::string wumbixBinary();

// Runs wumbix with args in dir, feeding input to its standard input, and waits for it (at most
// 60 seconds, then it is killed). HOME is set to dir; EDITOR is unset.
// A fileSizeLimit above 0 caps every file the program writes at that many bytes, as a full disk
// would. SIGXFSZ is left at its default, so the program dies of a longer write unless it
// ignores the signal itself.
RunResult runWumbix(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::string& input = "", std::size_t fileSizeLimit = 0);

// runWumbix with prepare called in the child just before the program starts, once its streams
// are the pipes and its directory is dir: to close a standard stream, or to set a limit.
RunResult runWumbixPrepared(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            const std::string& input, const std::function<void()>& prepare);

// True when runWumbixUnprivileged runs wumbix as a user that file modes apply to: the tests run
// as another user than root already, or as root with setpriv at hand.
bool canRunUnprivileged();

// Makes dir and everything below it (links themselves, not what they name) owned by the user that
// runWumbixUnprivileged runs as, so that a fixture is that user's own tree.
void handOverToUnprivileged(const std::filesystem::path& dir);

// runWumbix as the user 65534 (through setpriv, with no further groups) when the tests run as
// root, else as the user they run as.
RunResult runWumbixUnprivileged(const std::filesystem::path& dir,
                                const std::vector<std::string>& args,
                                const std::string& input = "");

// Runs body in a child process as the user 65534, with no further groups, when the tests run as
// root (else as the user they run as), and returns what body returned there: by convention empty
// when all was as expected, else what was not. A child that could not become that user, or did
// not end normally, returns a text that says so.
std::string runUnprivileged(const std::function<std::string()>& body);

#endif  // WUMBIX_TESTS_SUPPORT_BINARY_RUNNER_H_
